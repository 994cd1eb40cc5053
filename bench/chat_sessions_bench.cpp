// get_chat_sessions over a 10 MB sessions.json of 20,000 entries and
// get_chat_history over a 50 MB transcript, beside jq computing the same
// lists: time (in process and as programs of their own), and peak memory of
// each program against the file's size. The files live in /tmp and are
// deleted at the end.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "stats.h"
#include "support/invoke.h"
#include "util/log.h"

namespace {

namespace fs = std::filesystem;
using tarnwick::Json;
using tarnwick::bench::median;
using tarnwick::bench::millis;
using tarnwick::bench::ProgramRun;
using tarnwick::bench::run_program;
using Clock = tarnwick::bench::Clock;

// Entries shaped like OpenClaw's own (token counts, a skills list) and ours.
void write_index(const fs::path& path, int entries) {
  // One object keyed by session; even i use the bare id as key and odd i prefix it with
  // "agent:main:", so the jq fallback that takes the key's text after its last colon yields the id
  // for both.
  Json doc = Json::object();
  for (int i = 0; i < entries; ++i) {
    const std::string id = "chat_" + std::to_string(1700000000000 + i);
    // updatedAt is spread over 100,000 values by i * 7919 mod 100000, so it does not follow
    // insertion order and the newest-first sort has real work; i = 13 gives 102947 mod 100000 =
    // 2947.
    Json e = {{"sessionId", id},
              {"updatedAt", 1797380000000 + (i * 7919) % 100000},
              {"sessionFile", "/home/user/.openclaw/agents/main/sessions/" + id + ".jsonl"},
              {"model", "stub-model"},
              {"modelProvider", "stub"},
              {"inputTokens", i},
              {"outputTokens", 2 * i},
              {"contextTokens", 32000},
              {"skillsSnapshot",
               {{"skills", Json::array({{{"name", "healthcheck"}}, {{"name", "weather"}}})},
                {"prompt", std::string(60, 'p')}}}};
    // Every third entry gets a label and every fifth a kind; the rest lack them and take the
    // fallbacks (name from the key, kind null in jq).
    if (i % 3 == 0) e["label"] = "新对话";
    if (i % 5 == 0) e["kind"] = "direct";
    doc[i % 2 == 0 ? id : "agent:main:" + id] = std::move(e);
  }
  // The index is written indented by two spaces.
  std::ofstream(path) << doc.dump(2);
}

// Writes a session header line, then alternating messages until at least `bytes` have been
// written; the header is not counted and the last line may overshoot, so the file ends a little
// larger than asked.
void write_transcript(const fs::path& path, std::size_t bytes) {
  std::ofstream out(path);
  out << R"({"type":"session","version":3,"id":"big","timestamp":"2026-12-16T00:00:00.000Z","cwd":"/w"})" << '\n';
  std::size_t written = 0;
  for (int i = 0; written < bytes; ++i) {
    // Even i are short user turns, odd i assistant turns with markdown, a code block and 600
    // filler characters, and only those get a usage member.
    const bool user = i % 2 == 0;
    Json m = {{"type", "message"},
              {"id", "m" + std::to_string(i)},
              {"parentId", "m" + std::to_string(i - 1)},
              {"timestamp", "2026-12-16T00:00:00.000Z"},
              {"message",
               {{"role", user ? "user" : "assistant"},
                {"content", Json::array({{{"type", "text"},
                                          {"text", user ? std::string("问题 ") + std::to_string(i)
                                                        : "Answer line one\n\n- item\n- item\n\n```py\nx = 1\n```\n" +
                                                              std::string(600, 'a')}}})},
                {"timestamp", 1797380000000 + i}}}};
    if (!user) m["message"]["usage"] = {{"input", 12}, {"output", 40}, {"totalTokens", 52}};
    const std::string line = m.dump() + "\n";
    out << line;
    written += line.size();
  }
}

// The jq counterpart of get_chat_sessions: id from sessionId or "unknown", name from label or the
// key's last colon-separated part, updated_at defaulting to 0, model and kind, sorted by
// updated_at descending.
const char* const k_jq_sessions =
    "[to_entries[] | {id: (if (.value|type) == \"object\" and (.value.sessionId|type) == \"string\" then "
    ".value.sessionId else \"unknown\" end), name: (if (.value.label|type) == \"string\" then .value.label else "
    "(.key|split(\":\")|last) end), updated_at: (.value.updatedAt // 0), model: .value.model, kind: .value.kind}] "
    "| sort_by(-.updated_at)";
// The jq counterpart of get_chat_history: keeps only message lines that have a message member, so
// the header line drops out; string content is kept as is and array content joins the text parts
// with newlines.
const char* const k_jq_history =
    "select(type == \"object\" and .type == \"message\" and has(\"message\")) | {id: (.id // \"\"), role: "
    "(.message.role // \"user\"), content: (.message.content | if type == \"string\" then . elif type == \"array\" "
    "then map(select(type == \"object\" and (.text|type) == \"string\") | .text) | join(\"\\n\") else \"\" end), "
    "timestamp: (.message.timestamp // 0)}";

// One measured command: its arguments, the file it reads (used for the size ratio) and the jq
// argument list computing the same result.
struct Case {
  std::string title;
  std::string command;
  Json args;
  fs::path file;
  std::vector<std::string> jq;
};

}  // namespace

int main() {
  namespace testing = tarnwick::testing;
  tarnwick::log::init(std::string("off"), std::nullopt);
  const char* tool = std::getenv("TARNWICK_INVOKE");
  std::string tmpl = "/tmp/tarnwick-chat-bench-XXXXXX";
  // TARNWICK_INVOKE must name the program to run as a process of its own; mkdtemp rewrites the
  // XXXXXX in tmpl's buffer in place, and that rewritten string becomes the scratch home.
  if (tool == nullptr || ::mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path home = tmpl;
  const fs::path sessions = home / ".openclaw/agents/main/sessions";
  fs::create_directories(sessions);
  write_index(sessions / "sessions.json", 20000);
  // 50 << 20 asks for 52,428,800 bytes of messages.
  write_transcript(sessions / "big.jsonl", std::size_t{50} << 20);
  // HOME is saved, then pointed at the scratch folder so both the in-process dispatcher and the
  // spawned programs find .openclaw there; an unset HOME is later restored as an empty string.
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);

  const Case cases[] = {
      {"get_chat_sessions, 20,000 entries",
       "get_chat_sessions",
       Json::object(),
       sessions / "sessions.json",
       {"jq", "-c", k_jq_sessions, (sessions / "sessions.json").string()}},
      {"get_chat_history, 50 MB transcript",
       "get_chat_history",
       {{"sessionId", "big"}},
       sessions / "big.jsonl",
       {"jq", "-c", k_jq_history, (sessions / "big.jsonl").string()}},
  };
  bool ok = true;
  for (const auto& c : cases) {
    std::vector<double> ours, jq;
    std::size_t items = 0;
    {
      testing::AppDispatcher invoke;
      (void)invoke(c.command, c.args);  // the file in the page cache for both
      for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        const auto r = invoke(c.command, c.args);
        ours.push_back(millis(Clock::now() - t0));
        ok &= r.has_value();
        // Items: an array reply (the session list) counts its elements, any other reply the size
        // of its messages member; the value kept is the last successful run's.
        if (r) items = r->is_array() ? r->size() : (*r)["messages"].size();
      }
    }
    std::vector<ProgramRun> our_runs, jq_runs;
    // Three spawned runs each, alternating ours and jq, both with the scratch home.
    for (int i = 0; i < 3; ++i) {
      our_runs.push_back(run_program({tool, c.command, c.args.dump()}, home));
      jq_runs.push_back(run_program(c.jq, home));
    }
    std::vector<double> our_ms, jq_ms;
    long our_rss = 0, jq_rss = 0;
    for (const auto& r : our_runs) {
      our_ms.push_back(r.ms);
      // Peak memory is the largest max RSS over the runs, in KiB, and any failed run clears ok.
      our_rss = std::max(our_rss, r.max_rss_kib);
      ok &= r.ok;
    }
    for (const auto& r : jq_runs) {
      jq_ms.push_back(r.ms);
      jq_rss = std::max(jq_rss, r.max_rss_kib);
      ok &= r.ok;
    }
    // MiB of the file: bytes divided by 1,048,576.
    const double file_mib = static_cast<double>(fs::file_size(c.file)) / (1 << 20);
    std::printf("%s (%.1f MiB, %zu items)\n", c.title.c_str(), file_mib, items);
    std::printf("  %-40s %10s %14s\n", "", "median ms", "peak RSS MiB");
    std::printf("  %-40s %10.1f %14s\n", "command in process (dispatcher)", median(ours), "");
    std::printf("  %-40s %10.1f %14.1f\n", "tarnwick-invoke (a program of its own)", median(our_ms), our_rss / 1024.0);
    std::printf("  %-40s %10.1f %14.1f\n", "jq, the same list", median(jq_ms), jq_rss / 1024.0);
    // Speed-up is jq's median over ours; the memory column is our peak RSS in MiB per MiB of file,
    // so 60 MiB against a 50 MiB file prints 1.20.
    std::printf("  %-40s %10.2f %14.2f\n\n", "jq / ours (speed-up; memory / file)", median(jq_ms) / median(our_ms),
                our_rss / 1024.0 / file_mib);
  }
  ::setenv("HOME", old_home.c_str(), 1);
  std::error_code ec;
  // Removal takes an error_code so a failed cleanup does not throw; the exit status depends only
  // on ok.
  fs::remove_all(home, ec);
  return ok ? 0 : 1;
}
