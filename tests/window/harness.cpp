/*
 * Runs the window tests' browser stack: a virtual X display, the program started with WebKit's
 * remote inspector on a loopback port, and WebKitWebDriver connected to that inspector, all driven
 * over WebDriver's HTTP protocol through libcurl. WindowSession's constructor brings these up in
 * that order, starting the program again when its inspector port was taken, and stop takes them
 * down again before removing the scratch home. The page steps (click, type_into, open_page and the
 * rest) first check by script in the page that a user could act on the element, then ask WebDriver
 * to act, trying again while the page settles. Waits run their condition inside the page in
 * bounded slices. Questions about ports and processes are answered from /proc, so asking them
 * touches nothing.
 */
#include "window/harness.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/process.h"

namespace tarnwick::testing {

namespace fs = std::filesystem;

namespace {

// An empty value counts as unset, so `NAME=` falls back just as an absent variable does.
std::string env_or(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::string(v) : fallback;
}

// libcurl's write callback: each chunk is appended to the std::string given as WRITEDATA, and the
// full byte count is returned so curl takes the chunk as handled.
size_t collect(char* data, size_t size, size_t n, void* out) {
  static_cast<std::string*>(out)->append(data, size * n);
  return size * n;
}

// `status` stays 0 when no response arrived.
struct HttpReply {
  long status = 0;
  std::string body;
};

// One blocking request to a loopback URL. It yields nothing only when curl cannot start or the
// transfer itself fails; an HTTP error status still yields a reply, so callers can read
// WebDriver's error body. A null `body` sends no body.
std::optional<HttpReply> http(const std::string& method, const std::string& url, const std::string* body) {
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    return std::nullopt;
  }
  HttpReply reply;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // "*" bypasses every proxy, whatever proxy variables this process happens to carry.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Generous enough for the async scripts, whose wait slices stay at or under 10 s.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 120L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    // The size is given explicitly, so curl does not measure the body itself.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  const CURLcode rc = curl_easy_perform(curl);
  // Read before cleanup; on a failed transfer the reply is thrown away below anyway.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &reply.status);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    return std::nullopt;
  }
  return reply;
}

// Sends SIGTERM, reaps the child, then marks it gone with -1, so a second call (stop, then the
// destructor) does nothing.
void stop_child(int& pid) {
  if (pid > 0) {
    ::kill(pid, SIGTERM);
    platform::wait_child(pid);
    pid = -1;
  }
}

// The loopback port a socket gets bound to `port` (0: the kernel's pick),
// closed again; nothing when the port is taken.
std::optional<int> bound_port(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    return std::nullopt;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  socklen_t len = sizeof(addr);
  // getsockname reads back the port actually bound, which differs from the one asked for only when
  // `port` is 0. The socket is closed at once, so the port is free only until someone else binds
  // it.
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0;
  ::close(fd);
  return bound ? std::optional<int>(ntohs(addr.sin_port)) : std::nullopt;
}

// The first port of the range the kernel hands out by itself.
int ephemeral_low() {
  // The file holds the low and high bounds; only the low one is read, and 32768 is assumed when it
  // cannot be read.
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  int low = 0;
  return in >> low ? low : 32768;
}

}  // namespace

// A port the kernel hands out by itself (to a bind to port 0, or as the local
// end of an outgoing connection) can go to another socket between our check
// and the child's own bind; WebKit then runs on without its inspector. Ports
// below that range go only to who names them, so one is picked from there.
int free_loopback_port() {
  // Example: with a low bound of 32768, up to 200 random tries fall in 20000..32767; each try
  // fails only when that port is already bound.
  const int low = ephemeral_low();
  const int first = 20000;
  // One generator per thread, seeded once, so concurrent callers do not share its state.
  thread_local std::mt19937 random(std::random_device{}());
  // With a low bound of 20001 or less there is no range below it, and the loop is skipped in
  // favour of the kernel's pick.
  for (int attempt = 0; attempt < 200 && low > first + 1; ++attempt) {
    if (const auto port = bound_port(std::uniform_int_distribution<int>(first, low - 1)(random))) {
      return *port;
    }
  }
  // Last resort: a kernel-chosen port, with the race described above.
  if (const auto port = bound_port(0)) {
    return *port;
  }
  throw std::runtime_error("cannot find a free loopback port");
}

bool loopback_listening(int port) {
  // The kernel's own table: a probe connection would be one more client of
  // the listener.
  std::ifstream in("/proc/self/net/tcp");
  // Example: port 18789 becomes "0100007F:4965", the form the local-address column takes for that
  // loopback port.
  const std::string local = fmt::format("0100007F:{:04X}", port);
  std::string line;
  // The first line is the column header.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, address, remote, state;
    // Columns are slot, local address, remote address and state. Only this IPv4 table is read, so
    // a listener bound only to an IPv6 address is not seen here.
    if (fields >> slot >> address >> remote >> state && address == local && state == "0A") {
      return true;
    }
  }
  return false;
}

// Breadth-first: every process's parent is read from /proc/<pid>/stat, then `out` grows by the
// children of each entry in turn until no entry has more. `root` is always the first element, even
// when it has already gone.
std::vector<pid_t> descendants(pid_t root) {
  std::map<pid_t, pid_t> parent;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    std::ifstream stat(e.path() / "stat");
    std::string line;
    std::getline(stat, line);
    // The command name in stat is in parentheses and may itself hold spaces or ')', so parsing
    // starts after the last ')'; a process that vanished mid-scan leaves an empty line and is
    // skipped.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    // `close + 2` skips ") "; the state letter and the parent pid follow.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    pid_t ppid = 0;
    rest >> state >> ppid;
    parent[std::stoi(name)] = ppid;
  }
  std::vector<pid_t> out{root};
  for (std::size_t i = 0; i < out.size(); ++i) {
    for (const auto& [pid, pp] : parent) {
      if (pp == out[i]) {
        out.push_back(pid);
      }
    }
  }
  return out;
}

// The kernel's short command name; an empty string when the process is gone.
std::string process_name(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/comm", pid));
  std::string comm;
  std::getline(in, comm);
  return comm;
}

// False for a process that is gone (empty line) and for the zombie 'Z' and dead 'X' states, so a
// child that exited but was never reaped counts as ended.
bool process_running(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string line;
  std::getline(in, line);
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
}

// With `-displayfd 1`, Xvfb writes its display number and a newline to the pipe; it is read byte
// by byte up to the newline or end of file. Example: "99\n" gives the name ":99". `-nolisten tcp`
// keeps the display off the network.
VirtualDisplay::VirtualDisplay(const fs::path& log) {
  // Xvfb takes the first free display and tells us which on its standard output.
  platform::SpawnSpec x{"Xvfb", {"-displayfd", "1", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"}};
  x.stderr_file = log;
  auto xvfb = platform::spawn(x);
  if (!xvfb) {
    throw std::runtime_error("cannot start Xvfb: " + xvfb.error().text);
  }
  // Kept before the read, so that the failure path below can stop Xvfb.
  m_pid = xvfb->pid;
  std::string display;
  char c = 0;
  while (::read(xvfb->out_fd, &c, 1) == 1 && c != '\n') {
    display += c;
  }
  ::close(xvfb->out_fd);
  // End of file before any digit: Xvfb is stopped and no display is reported.
  if (display.empty()) {
    stop_child(m_pid);
    throw std::runtime_error("Xvfb did not report its display");
  }
  m_name = ":" + display;
}

VirtualDisplay::~VirtualDisplay() { stop_child(m_pid); }

namespace {

// How the wait for the inspector ended: it listens; the program logged that its inspector server
// failed to start; the program ended; or 90 s passed with none of these.
enum class InspectorStart { listening, port_taken, ended, silent };

// What the program's output holds from `from` on.
std::string read_from(const fs::path& file, std::uintmax_t from) {
  // Reads the whole file and drops the first `from` bytes, so earlier attempts' output is left
  // out; a `from` past the end gives an empty string.
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  text.erase(0, std::min<std::size_t>(text.size(), from));
  return text;
}

// The last 4 KB of a text, to quote in a failure.
std::string last_part(std::string text) { return text.size() > 4096 ? "…" + text.substr(text.size() - 4096) : text; }

// Until the program's remote inspector listens: a driver asked for a session
// before then keeps trying to connect, and would go on trying after the
// program had ended or given up its inspector.
InspectorStart wait_for_inspector(int port, pid_t program, const fs::path& log, std::uintmax_t log_start) {
  // Polled every 50 ms for at most 90 s.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (std::chrono::steady_clock::now() < end) {
    if (loopback_listening(port)) {
      return InspectorStart::listening;
    }
    // The log is checked before liveness, so a program that reports the failed bind and then exits
    // reads as port_taken and can be started again.
    if (read_from(log, log_start).find("Failed to start remote inspector server") != std::string::npos) {
      return InspectorStart::port_taken;
    }
    if (!process_running(program)) {
      return InspectorStart::ended;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return InspectorStart::silent;
}

}  // namespace

// Logs and screenshots go to window-artifacts under TARNWICK_BUILD_DIR, or under the current
// directory when that is unset; the directory is created on every call.
fs::path WindowSession::artifacts_dir() {
  const fs::path dir = fs::path(env_or("TARNWICK_BUILD_DIR", fs::current_path().string())) / "window-artifacts";
  fs::create_directories(dir);
  return dir;
}

// Order: fresh home, then display, then the program with its inspector, then WebKitWebDriver, then
// the first session. Each step needs the ones before it.
WindowSession::WindowSession(std::string name, std::vector<std::string> extra_env,
                             const std::function<void(const fs::path&)>& prepare_home)
    : m_name(std::move(name)) {
  // The test process's pid and the session name keep parallel runs apart; what a previous run with
  // the same pid and name left behind is removed first.
  m_home = fs::temp_directory_path() / fmt::format("tarnwick-window-{}-{}", ::getpid(), m_name);
  fs::remove_all(m_home);
  fs::create_directories(m_home);
  // Runs before any process starts, so the program sees the seeded files from its first read.
  if (prepare_home) {
    prepare_home(m_home);
  }
  const fs::path logs = artifacts_dir();
  // From here on, any failure stops whatever has already started and removes the home before the
  // exception goes on.
  try {
    m_display = std::make_unique<VirtualDisplay>(logs / (m_name + "-xvfb.log"));
    const std::string home = m_home.string();
    std::vector<platform::EnvChange> env = {{"DISPLAY", m_display->name()},
                                            {"HOME", home},
                                            {"XDG_DATA_HOME", home + "/.local/share"},
                                            {"XDG_CACHE_HOME", home + "/.cache"},
                                            {"XDG_CONFIG_HOME", home + "/.config"},
                                            {"XDG_RUNTIME_DIR", std::nullopt},
                                            {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                                            // Whatever the page asks of other hosts (web fonts) goes to a closed
                                            // loopback port: tests send nothing beyond the loopback address.
                                            {"http_proxy", "http://127.0.0.1:9"},
                                            {"https_proxy", "http://127.0.0.1:9"},
                                            {"no_proxy", "127.0.0.1,localhost"},
                                            // npm's update check fails at once at that port instead of retrying.
                                            {"npm_config_fetch_retries", "0"},
                                            {"TARNWICK_LOG", env_or("TARNWICK_LOG", "info,tarnwick::webview=debug")}};
    // Each entry is split at its first '=': "PATH=/a:/b" gives PATH and "/a:/b", and a value may
    // itself hold '='. The entries come after the defaults above.
    for (const std::string& kv : extra_env) {
      const auto eq = kv.find('=');
      env.push_back({kv.substr(0, eq), kv.substr(eq + 1)});
    }

    // The program runs on its own, with WebKit's remote inspector on a port of
    // ours, and the driver connects to it: a session that ends (WebKit ends it
    // when the page's web process dies) can be followed by a new one.
    const fs::path program_log = logs / (m_name + "-driver.log");
    // Only a taken inspector port leads to another start, and at most 3 starts are made; any other
    // outcome throws at once.
    for (int attempt = 1;; ++attempt) {
      const int inspector_port = free_loopback_port();
      m_inspector = fmt::format("127.0.0.1:{}", inspector_port);
      platform::SpawnSpec program{env_or("TARNWICK_BINARY", "tarnwick"), {"--automation"}};
      program.env = env;
      // Added to this launch's copy only; WebKitWebDriver later gets `env` without it.
      program.env.push_back({"WEBKIT_INSPECTOR_SERVER", m_inspector});
      program.stdout_file = program_log;
      program.stderr_file = program_log;
      std::error_code no_log;
      // The log's size before this launch, so that the wait and the error message read only this
      // launch's output; a missing log gives 0.
      std::uintmax_t log_start = fs::file_size(program_log, no_log);
      if (no_log) {
        log_start = 0;
      }
      auto started = platform::spawn(program);
      if (!started) {
        throw std::runtime_error("cannot start " + program.program + ": " + started.error().text);
      }
      m_program_pid = started->pid;
      const InspectorStart outcome = wait_for_inspector(inspector_port, m_program_pid, program_log, log_start);
      if (outcome == InspectorStart::listening) {
        break;
      }
      if (outcome == InspectorStart::port_taken && attempt < 3) {
        // Someone named the same port between our check and the program's bind.
        stop_child(m_program_pid);
        continue;
      }
      // The last 4 KB of this launch's output goes into the error.
      const std::string log = last_part(read_from(program_log, log_start));
      throw std::runtime_error(
          outcome == InspectorStart::ended
              ? fmt::format("the program ended before its inspector listened on {}; its output:\n{}", m_inspector, log)
              : fmt::format("the program's inspector is not listening on {}; its output:\n{}", m_inspector, log));
    }

    // Picked while the inspector already listens, so its port cannot be picked again here.
    m_port = free_loopback_port();
    platform::SpawnSpec d{"WebKitWebDriver", {fmt::format("--port={}", m_port), "--host=127.0.0.1"}};
    d.env = env;
    d.stdout_file = logs / (m_name + "-webdriver.log");
    d.stderr_file = logs / (m_name + "-webdriver.log");
    auto driver = platform::spawn(d);
    if (!driver) {
      throw std::runtime_error("cannot start WebKitWebDriver: " + driver.error().text);
    }
    m_driver_pid = driver->pid;
    const std::string base = fmt::format("http://127.0.0.1:{}", m_port);
    bool ready = false;
    // Up to 100 polls of /status, 50 ms apart, plus the time each request takes.
    for (int i = 0; i < 100 && !ready; ++i) {
      auto r = http("GET", base + "/status", nullptr);
      ready = r && r->status == 200;
      if (!ready) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
    }
    if (!ready) {
      throw std::runtime_error("WebKitWebDriver did not answer on " + base);
    }
    // The first session; reconnect can be called again later.
    reconnect();
  } catch (...) {
    stop();
    throw;
  }
}

// Drops any current session (its reply is ignored), then asks WebKitWebDriver for a new one
// attached to the program's inspector, retrying every 100 ms for 20 s. It stops early when the
// program has ended, and on time-out quotes the last reply body.
void WindowSession::reconnect() {
  if (!m_session.empty()) {
    http("DELETE", fmt::format("http://127.0.0.1:{}/session/{}", m_port, m_session), nullptr);
    m_session.clear();
  }
  const Json caps = {
      {"capabilities", {{"alwaysMatch", {{"webkitgtk:browserOptions", {{"targetAddress", m_inspector}}}}}}}};
  const std::string text = caps.dump();
  const std::string url = fmt::format("http://127.0.0.1:{}/session", m_port);
  // Until the program's inspector listens.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  std::string last;
  while (std::chrono::steady_clock::now() < end) {
    if (!process_running(m_program_pid)) {
      throw std::runtime_error("the program ended before a session could start");
    }
    auto r = http("POST", url, &text);
    if (r) {
      // Parsed without exceptions: a body that is not JSON becomes a discarded value that contains
      // nothing, and the loop tries again.
      const Json reply = Json::parse(r->body, nullptr, false);
      if (r->status == 200 && reply.contains("value") && reply["value"].contains("sessionId")) {
        m_session = reply["value"]["sessionId"].get<std::string>();
        return;
      }
      last = r->body;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  throw std::runtime_error("no WebDriver session with the program: " + last);
}

WindowSession::~WindowSession() { stop(); }

// The session is deleted while the driver still runs, then the program, the driver and the display
// are stopped and the home removed. Every step tolerates having run before, so stop can follow a
// failed constructor and then run once more in the destructor.
void WindowSession::stop() {
  if (!m_session.empty()) {
    http("DELETE", fmt::format("http://127.0.0.1:{}/session/{}", m_port, m_session), nullptr);
    m_session.clear();
  }
  stop_child(m_program_pid);
  stop_child(m_driver_pid);
  m_display.reset();
  std::error_code ec;
  // The error_code overload keeps removal from throwing in the destructor.
  fs::remove_all(m_home, ec);
}

// Returns WebDriver's "value". It throws when the transfer fails, when the body is not JSON or
// lacks "value", and on any status other than 200, with the error value in the message;
// find_element, click and accept_alert match text such as "no such element" in that message.
Json WindowSession::request(const std::string& method, const std::string& path, const std::optional<Json>& body) {
  const std::string text = body ? body->dump() : std::string();
  auto r = http(method, fmt::format("http://127.0.0.1:{}{}", m_port, path), body ? &text : nullptr);
  if (!r) {
    throw std::runtime_error(fmt::format("WebDriver {} {} failed", method, path));
  }
  Json reply = Json::parse(r->body, nullptr, false);
  if (reply.is_discarded() || !reply.contains("value")) {
    throw std::runtime_error(fmt::format("WebDriver {} {}: unreadable reply {}", method, path, r->body));
  }
  if (r->status != 200) {
    throw std::runtime_error(fmt::format("WebDriver {} {}: {}", method, path, reply["value"].dump()));
  }
  return reply["value"];
}

// Endpoints under the current session, such as "screenshot" or "alert/text".
Json WindowSession::get(const std::string& endpoint) {
  return request("GET", fmt::format("/session/{}/{}", m_session, endpoint), std::nullopt);
}

Json WindowSession::post(const std::string& endpoint, const Json& body) {
  return request("POST", fmt::format("/session/{}/{}", m_session, endpoint), body);
}

// The script's return value, taken from WebDriver's "value".
Json WindowSession::execute(const std::string& script, const Json& args) {
  return post("execute/sync", {{"script", script}, {"args", args}});
}

// WebDriver appends a callback as the script's last argument; the result is whatever the script
// passes to it.
Json WindowSession::execute_async(const std::string& script, const Json& args) {
  return post("execute/async", {{"script", script}, {"args", args}});
}

namespace {

// The condition runs in the page at each change of the document and every
// 100 ms, for one slice of the wait; WebKit answers a script whose document
// goes away (a reload) at once, and the next slice asks the new document.
constexpr const char* k_wait_script = R"JS(
  const done = arguments[arguments.length - 1];
  const slice = arguments[arguments.length - 2];
  const condition = () => {
@CONDITION@
  };
  const end = performance.now() + slice;
  let settled = false;
  let error = null;
  let observer = null;
  let timer = null;
  const finish = (value) => {
    if (settled) return;
    settled = true;
    if (observer) observer.disconnect();
    clearInterval(timer);
    done({ value, error });
  };
  const check = () => {
    if (settled) return;
    try {
      error = null;
      if (condition() === true) return finish(true);
    } catch (e) {
      error = String(e);
    }
    if (performance.now() >= end) finish(false);
  };
  observer = new MutationObserver(check);
  observer.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  timer = setInterval(check, 100);
  check();
)JS";

}  // namespace

// Runs `script` as the body of the condition in the page's wait script, one slice of at most 10 s
// per call, until it returns true or `timeout` passes. Example: a 25 s timeout gives slices of
// about 10, 10 and 5 s. At least one slice always runs, so a zero timeout still checks once. On
// time-out it prints the last error and a page report to stderr and returns false rather than
// throwing.
bool WindowSession::wait_for(const std::string& script, std::chrono::milliseconds timeout, const Json& args) {
  using namespace std::chrono;
  std::string wrapped = k_wait_script;
  // 11 is the length of "@CONDITION@". The script is inserted as the body of an arrow function, so
  // its `return` is the condition's value.
  wrapped.replace(wrapped.find("@CONDITION@"), 11, script);
  const auto end = steady_clock::now() + timeout;
  std::string last_error;
  for (;;) {
    const auto left = duration_cast<milliseconds>(end - steady_clock::now());
    // Slices well inside WebDriver's script time-out (30 s).
    const auto slice = std::clamp<milliseconds::rep>(left.count(), 0, 10'000);
    // A non-array `args` becomes the single argument, and the slice goes after the caller's
    // arguments, where the wait script reads it as second-to-last, before WebDriver's callback.
    Json call_args = args.is_array() ? args : Json::array({args});
    call_args.push_back(slice);
    try {
      const Json r = execute_async(wrapped, call_args);
      // False when the slice ran out without the condition being true, whether or not it threw.
      if (r.value("value", false)) {
        return true;
      }
      // The condition's last thrown error, quoted if the wait gives up.
      last_error = r.contains("error") && r["error"].is_string() ? r["error"].get<std::string>() : std::string();
    } catch (const std::exception& e) {
      // The document went (a reload) or is not there yet: the next slice asks again.
      last_error = e.what();
      std::this_thread::sleep_for(milliseconds(100));
    }
    if (steady_clock::now() >= end) {
      break;
    }
  }
  // The report is itself a page script, so a page that no longer answers is quoted instead of
  // throwing.
  std::string report;
  try {
    report = page_report(*this);
  } catch (const std::exception& e) {
    report = std::string("(the page did not answer: ") + e.what() + ")";
  }
  std::fprintf(stderr, "gave up after %lld ms waiting for: %s\n%s%s%s\n", static_cast<long long>(timeout.count()),
               script.c_str(), last_error.empty() ? "" : "last error: ", last_error.c_str(), ("\n" + report).c_str());
  return false;
}

// Calls the page's window.__TARNWICK_INTERNALS__.invoke and waits for its promise. A rejection
// becomes `error`; undefined becomes null, so a command with no result still sets `value`.
BridgeResult WindowSession::invoke(const std::string& command, const Json& args) {
  const Json r = execute_async(R"JS(
    const [cmd, args, done] = arguments;
    window.__TARNWICK_INTERNALS__.invoke(cmd, args).then(
      (v) => done({ value: v === undefined ? null : v }),
      (e) => done({ error: typeof e === "string" ? e : String(e) }));
  )JS",
                               Json::array({command, args}));
  BridgeResult out;
  if (r.contains("error")) {
    out.error = r["error"].get<std::string>();
  } else {
    out.value = r.value("value", Json());
  }
  return out;
}

fs::path WindowSession::save_screenshot(const std::string& file) {
  // WebKit takes the picture at the next paint: a page where nothing moves
  // might never paint again, so it keeps painting until the picture is taken.
  execute(R"JS(
    const root = document.documentElement;
    let flip = false;
    clearInterval(window.__tarnwickPaintNudge);
    window.__tarnwickPaintNudge = setInterval(() => {
      flip = !flip;
      root.style.opacity = flip ? "0.999" : "";
    }, 40);
  )JS");
  // A failed screenshot leaves `b64` empty, and the function then returns an empty path.
  std::string b64;
  try {
    b64 = get("screenshot").get<std::string>();
  } catch (const std::exception& e) {
    // A picture is an artifact, not what a test checks: its loss is reported
    // and the test goes on.
    std::fprintf(stderr, "warning: no screenshot %s: %s\n", file.c_str(), e.what());
  }
  // The nudge is stopped whether or not the picture was taken; errors here are ignored.
  try {
    execute("clearInterval(window.__tarnwickPaintNudge); document.documentElement.style.opacity = '';");
  } catch (const std::exception&) {
  }
  if (b64.empty()) return {};
  // The Base64 text is longer than the bytes it holds, so its length bounds the buffer, which is
  // then cut to the decoded length.
  std::string png(b64.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(png.data()), png.size(), b64.data(), b64.size(), nullptr, &len,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("the screenshot is not Base64");
  }
  png.resize(len);
  const fs::path path = artifacts_dir() / file;
  std::ofstream(path, std::ios::binary) << png;
  return path;
}

// Only "no such element" is retried, every 100 ms for up to 15 s; any other error is rethrown at
// once. The reply is an object with a single key, an element reference, so its first value is the
// element id.
std::string find_element(WindowSession& s, const std::string& css) {
  // What a step opens (a dialog, a menu) draws a moment later, later still on
  // a busy machine: wait for the element a while before giving up.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
  for (;;) {
    try {
      const Json el = s.post("element", {{"using", "css selector"}, {"value", css}});
      return el.begin().value().get<std::string>();
    } catch (const std::exception& e) {
      if (std::string_view(e.what()).find("no such element") == std::string_view::npos ||
          std::chrono::steady_clock::now() > end) {
        throw;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

namespace {

// Describes an element as a test's message names it.
constexpr const char* k_describe = R"JS(
  const describe = (e) => {
    if (!e) return 'nothing';
    let n = e.tagName.toLowerCase();
    for (const a of ['data-testid', 'role', 'aria-label', 'data-toast-type', 'data-page']) {
      const v = e.getAttribute(a);
      if (v) n += `[${a}="${v}"]`;
    }
    const text = (e.innerText || e.textContent || '').trim().replace(/\s+/g, ' ').slice(0, 120);
    return text ? `${n} "${text}"` : n;
  };
)JS";

// Whether a user could act on the element now: measured twice, 60 ms apart,
// so that an element that moves or fades (an entrance animation) waits.
constexpr const char* k_actionable = R"JS(
  const [css, done] = [arguments[0], arguments[arguments.length - 1]];
  const measure = () => {
    const el = document.querySelector(css);
    if (!el) return { why: 'no element matches it' };
    if (el.matches(':disabled') || el.closest('[aria-disabled=true], fieldset:disabled'))
      return { why: 'it is disabled: ' + describe(el) };
    // Scrolled into view as a user scrolls to it: every list it lies in shows it.
    el.scrollIntoView({ block: 'nearest', inline: 'nearest', behavior: 'instant' });
    const r = el.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) return { why: 'it is not shown (no size): ' + describe(el) };
    const style = getComputedStyle(el);
    if (style.visibility !== 'visible') return { why: 'it is not shown (visibility ' + style.visibility + ')' };
    let opacity = 1;
    for (let e = el; e; e = e.parentElement) opacity *= parseFloat(getComputedStyle(e).opacity);
    const vw = document.documentElement.clientWidth, vh = document.documentElement.clientHeight;
    if (r.bottom <= 0 || r.top >= vh || r.right <= 0 || r.left >= vw) return { why: 'it is out of view' };
    const x = (Math.max(r.left, 0) + Math.min(r.right, vw)) / 2;
    const y = (Math.max(r.top, 0) + Math.min(r.bottom, vh)) / 2;
    const hit = document.elementFromPoint(x, y);
    if (!hit || !(hit === el || el.contains(hit))) {
      // The outermost part of what covers it that does not hold the element.
      let cover = hit;
      while (cover && cover.parentElement && !cover.parentElement.contains(el)) cover = cover.parentElement;
      return { why: `it is covered at (${Math.round(x)}, ${Math.round(y)}) by ${describe(cover)}` +
                    (cover !== hit ? `, at ${describe(hit)}` : '') };
    }
    return { ok: true, box: [r.left, r.top, r.width, r.height, opacity].map((v) => Math.round(v * 100) / 100) };
  };
  const first = measure();
  if (!first.ok) return done(first);
  setTimeout(() => {
    const second = measure();
    if (second.ok && JSON.stringify(second.box) !== JSON.stringify(first.box))
      return done({ why: `it is moving (${JSON.stringify(first.box)} then ${JSON.stringify(second.box)})` });
    done(second);
  }, 60);
)JS";

// WebDriver refusals after which nothing was pressed, so the click can be tried again once the
// page has settled.
bool transient_refusal(std::string_view what) {
  return what.find("element click intercepted") != std::string_view::npos ||
         what.find("element not interactable") != std::string_view::npos ||
         what.find("stale element") != std::string_view::npos || what.find("no such element") != std::string_view::npos;
}

}  // namespace

// The log's size now, so that wait_for sees only lines written later. The path follows the
// constructor's "<name>-driver.log", so `session` must be the WindowSession's name, and the log
// must already exist or file_size throws.
LogWatch::LogWatch(const std::string& session)
    : m_path(WindowSession::artifacts_dir() / (session + "-driver.log")), m_from(fs::file_size(m_path)) {}

// Rereads from the recorded offset every 20 ms until a line holds `text` or the time is up.
bool LogWatch::wait_for(const std::string& text, std::chrono::milliseconds timeout) const {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    std::ifstream in(m_path);
    in.seekg(static_cast<std::streamoff>(m_from));
    for (std::string line; std::getline(in, line);) {
      if (line.find(text) != std::string::npos) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Lists notices (toasts, update banner and card, dialogs) and the page's first 1500 characters of
// text with blank lines collapsed; failure messages quote it.
std::string page_report(WindowSession& s) {
  const Json r = s.execute(std::string(k_describe) + R"JS(
    const notices = [...document.querySelectorAll('[data-toast-type], [data-testid=core-update-banner], [data-testid=app-update-card], [role=dialog], [role=alertdialog]')]
      .map(describe);
    const text = (document.body ? document.body.innerText : '').replace(/\n{2,}/g, '\n');
    return `notices: ${notices.length ? notices.join('; ') : 'none'}\nthe page shows: ${text.length > 1500 ? text.slice(0, 1500) + ' …' : text}`;
  )JS");
  return r.is_string() ? r.get<std::string>() : r.dump();
}

// Repeats the in-page check every 50 ms until it passes, then returns the element id. Script
// errors count as a reason to wait. On time-out it throws with the last reason, for example "it is
// disabled" or "it is covered at (x, y) by …", followed by a page report.
std::string actionable_element(WindowSession& s, const std::string& css, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  const std::string script = std::string(k_describe) + k_actionable;
  std::string why;
  for (;;) {
    try {
      const Json r = s.execute_async(script, Json::array({css}));
      if (r.value("ok", false)) {
        return find_element(s, css);
      }
      why = r.value("why", r.dump());
    } catch (const std::exception& e) {
      why = e.what();
    }
    if (std::chrono::steady_clock::now() >= end) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::string report;
  try {
    report = page_report(s);
  } catch (const std::exception& e) {
    report = std::string("(the page did not answer: ") + e.what() + ")";
  }
  throw std::runtime_error(
      fmt::format("no user could act on {} within {} ms: {}\n{}", css, timeout.count(), why, report));
}

// One deadline covers both the actionability waits and the retries. Example: a 10 s timeout where
// the first check takes 3 s and the click is intercepted leaves the second check 7 s; the
// remainder is clamped to zero, never negative.
void click(WindowSession& s, const std::string& css, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const std::string el =
        actionable_element(s, css,
                           std::chrono::duration_cast<std::chrono::milliseconds>(std::max(
                               end - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero())));
    try {
      s.post("element/" + el + "/click");
      return;
    } catch (const std::exception& e) {
      // Refused, so nothing was pressed: what stood in the way came after the
      // check (a notice arriving); the next check waits for it to go.
      if (!transient_refusal(e.what()) || std::chrono::steady_clock::now() >= end) {
        throw;
      }
    }
  }
}

// The value is JSON-quoted inside the selector: "auto" gives `option[value="auto"]`, so values
// with spaces work. The option click itself is not retried.
void choose_option(WindowSession& s, const std::string& select_css, const std::string& value) {
  actionable_element(s, select_css);
  // WebDriver's click on an option is a user's pick of it from the open list.
  const std::string option = find_element(s, select_css + " option[value=" + Json(value).dump() + "]");
  s.post("element/" + option + "/click");
}

// Closes toasts one at a time for up to 30 s: click the first one's button, then wait until fewer
// than before remain. Throws, with a page report, if some stay open.
void close_notices(WindowSession& s) {
  const std::string notice = "[role=status][data-toast-type]";
  const std::string count = "return document.querySelectorAll(" + Json(notice).dump() + ").length";
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (int left = s.execute(count).get<int>(); left > 0; left = s.execute(count).get<int>()) {
    if (std::chrono::steady_clock::now() >= end) {
      throw std::runtime_error(fmt::format("{} notices stay open: {}", left, page_report(s)));
    }
    try {
      // The first notice still standing (one closing fades out first).
      click(s, notice + " > button", std::chrono::seconds(5));
    } catch (const std::exception&) {
      // A click that failed because the last notice closed by itself is not an error.
      if (s.execute(count).get<int>() == 0) return;  // the last one went by itself meanwhile
      throw;
    }
    // The result is not checked: the loop counts again and gives up at the 30 s deadline.
    s.wait_for(count + " < " + std::to_string(left));
  }
}

void type_into(WindowSession& s, const std::string& css, const std::string& text, bool clear) {
  const std::string el = actionable_element(s, css);
  // A field is emptied as a user empties it, with Control-A and Backspace:
  // WebDriver's own clear sets the value behind React's back (no input event),
  // so a render that comes between it and the typing puts the old text back.
  // Keys: Control down, "a", Control up, Backspace.
  const std::string erase = clear ? "\xEE\x80\x89"
                                    "a"
                                    "\xEE\x80\x89"
                                    "\xEE\x80\x83"
                                  : "";
  // The erase keys and the text go in one request, so no render can slip in between them.
  s.post("element/" + el + "/value", {{"text", erase + text}});
}

// Accepts the page's alert and returns its text (empty when it is not a string). Returns nothing
// on time-out, or at once on any error other than "no such alert".
std::optional<std::string> accept_alert(WindowSession& s, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    try {
      const Json text = s.get("alert/text");
      s.post("alert/accept");
      return text.is_string() ? text.get<std::string>() : std::string();
    } catch (const std::exception& e) {
      // "no such alert" until the page has opened it.
      if (std::string_view(e.what()).find("no such alert") == std::string_view::npos ||
          std::chrono::steady_clock::now() >= end) {
        return std::nullopt;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void press_f1(WindowSession& s) {
  s.post("element/" + find_element(s, "body") + "/value", {{"text", "\xEE\x80\xB1"}});  // WebDriver's U+E031
}

// The data-page of each sidebar button, in order.
std::vector<std::string> sidebar_pages(WindowSession& s) {
  return s.execute("return [...document.querySelectorAll('[data-testid=sidebar] nav button')].map(b => b.dataset.page)")
      .get<std::vector<std::string>>();
}

// 11 buttons means every page is listed; F1 is sent only when the count is anything else, and the
// result is whether 11 show within wait_for's default time.
bool show_debug_pages(WindowSession& s) {
  const char* const all_listed = "return document.querySelectorAll('[data-testid=sidebar] nav button').length === 11";
  if (s.execute(all_listed) == Json(true)) {
    return true;
  }
  press_f1(s);
  return s.wait_for(all_listed);
}

// `id` is spliced into the click selector unquoted, so it must be a plain CSS identifier. The wait
// needs exactly one page area showing that page, without a loader and fully opaque, so a page
// still fading in does not count. Returns the page title, or nothing when the page did not show in
// time.
std::optional<std::string> open_page(WindowSession& s, const std::string& id, std::chrono::milliseconds timeout) {
  click(s, "[data-testid=sidebar] nav button[data-page=" + id + "]");
  const std::string shown = R"JS(
    const area = document.querySelector('[data-testid=page-area]');
    return !!area && area.dataset.page === arguments[0] && document.querySelectorAll('[data-testid=page-area]').length === 1 &&
           !area.querySelector('[data-testid=page-loader]') && getComputedStyle(area).opacity === '1';
  )JS";
  if (!s.wait_for(shown, timeout, Json::array({id}))) {
    return std::nullopt;
  }
  return s.execute("return document.querySelector('[data-testid=page-title]').textContent").get<std::string>();
}

}  // namespace tarnwick::testing
