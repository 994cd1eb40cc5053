#include "support/standin_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tarnwick::testing {
namespace {

// What the stand-ins and the scripts under test need from the system.
constexpr std::array k_basic_tools = {
    "bash",    "sh",       "env",   "cat",      "mkdir",    "mktemp", "rm",     "rmdir", "install", "chmod", "chown",
    "dirname", "basename", "awk",   "sed",      "grep",     "id",     "printf", "cp",    "mv",      "ln",    "ls",
    "head",    "tail",     "tr",    "base64",   "sleep",    "true",   "false",  "test",  "touch",   "uname", "cut",
    "sort",    "wc",       "xargs", "readlink", "realpath", "stat",   "tee",    "date",  "sync",
};

// Returns the first executable match in this folder order, or an empty path if no folder has it.
std::filesystem::path system_tool(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    std::filesystem::path p = std::filesystem::path(dir) / name;
    if (::access(p.c_str(), X_OK) == 0) return p;
  }
  return {};
}

// Shifts six bits per alphabet character into value and emits a byte whenever eight are pending:
// four characters give 24 bits and three bytes, and "xx==" gives one byte with four bits unused.
// Padding and other characters are skipped, and empty input gives an empty string.
std::string decode_base64(const std::string& in) {
  static const std::string k_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  int bits = 0;
  unsigned value = 0;
  for (char c : in) {
    const auto pos = k_alphabet.find(c);
    if (pos == std::string::npos) continue;  // padding
    value = (value << 6) | static_cast<unsigned>(pos);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

void write_script(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::trunc) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                         std::filesystem::perms::others_exec);
}

}  // namespace

StandinTools::StandinTools() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "tarnwick-standins-XXXXXX").string();
  // mkdtemp fills the X's in place and creates the folder for its owner only, hence the chmod that
  // follows.
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  m_root = tmpl;
  ::chmod(m_root.c_str(), 0755);
  m_bin = m_root / "bin";
  m_basics = m_root / "basics";
  m_log = m_root / "calls.log";
  std::filesystem::create_directories(m_bin);
  std::filesystem::create_directories(m_basics);
  // Only tools found on this system get a link, so the basics folder offers nothing else.
  for (const char* name : k_basic_tools) {
    if (auto real = system_tool(name); !real.empty()) std::filesystem::create_symlink(real, m_basics / name);
  }
  std::ofstream(m_log, std::ios::trunc);
}

StandinTools::~StandinTools() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(m_root, ec);
}

void StandinTools::add(const std::string& name, const std::string& body) {
  std::ostringstream s;
  s << "#!" << system_tool("bash").string() << "\n"
    << "export STANDIN_BIN='" << m_bin.string()
    << "'\n"
    // The line is built first and written at once, so a reader never sees half of it.
    << "standin_line='" << name
    << "'; for a in \"$@\"; do standin_line+=\" $(printf '%s' \"$a\" | base64 -w0)\"; done\n"
    << "printf '%s\\n' \"$standin_line\" >> '" << m_log.string() << "'\n"
    << body << "\n";
  write_script(m_bin / name, s.str());
}

void StandinTools::add_node(const std::string& version) {
  add("node", "if [ \"${1:-}\" = --version ]; then echo '" + version + "'; exit 0; fi\nexit 0");
}

void StandinTools::remove(const std::string& name) { std::filesystem::remove(m_bin / name); }

std::string StandinTools::installs(const std::string& name, const std::string& script) {
  return "cat > \"$STANDIN_BIN/" + name + "\" <<'STANDIN_EOF'\n#!/bin/bash\n" + script +
         "\nSTANDIN_EOF\nchmod 0755 \"$STANDIN_BIN/" + name + "\"";
}

Calls StandinTools::calls(const std::string& name) const {
  Calls out;
  std::ifstream in(m_log);
  std::string line;
  while (std::getline(in, line)) {
    // "name" then one space and one Base64 word per argument (empty for an empty one).
    std::vector<std::string> words;
    std::size_t start = 0;
    // Splits at every single space, so "apt-get  X" gives the words "apt-get", "" and "X", and the
    // empty argument survives. At least one word is always pushed, which keeps words.front()
    // valid.
    while (true) {
      const auto space = line.find(' ', start);
      words.push_back(line.substr(start, space == std::string::npos ? std::string::npos : space - start));
      if (space == std::string::npos) break;
      start = space + 1;
    }
    if (words.front() != name) continue;
    std::vector<std::string> args;
    for (std::size_t i = 1; i < words.size(); ++i) args.push_back(decode_base64(words[i]));
    out.push_back(std::move(args));
  }
  return out;
}

std::vector<std::string> StandinTools::called() const {
  std::vector<std::string> out;
  std::ifstream in(m_log);
  std::string line;
  while (std::getline(in, line)) out.push_back(line.substr(0, line.find(' ')));
  return out;
}

void make_not_users(const std::filesystem::path& folder) {
  // As root, the folder gets another owner and group, and a failed chown throws. Otherwise the
  // owner's write bit is dropped, and everyone keeps read and search.
  if (::geteuid() == 0) {
    if (::chown(folder.c_str(), 65534, 65534) != 0) throw std::runtime_error("chown failed: " + folder.string());
  } else {
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                             std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                             std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
  }
}

std::string StandinTools::path_value() const { return m_bin.string() + ":" + m_basics.string(); }

KeptPath::KeptPath() {
  const char* inherited = std::getenv("PATH");
  // An unset PATH is kept as empty, so the destructor then sets PATH to an empty string rather
  // than leaving it unset.
  m_value = inherited != nullptr ? inherited : "";
}

KeptPath::~KeptPath() { ::setenv("PATH", m_value.c_str(), 1); }

}  // namespace tarnwick::testing
