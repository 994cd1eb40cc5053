// get_installed_skills over 500 skill folders (each with a SKILL.md of front
// matter and a page of text), beside the shell line that reads the same heads:
//   find <skills dirs> -name SKILL.md -exec head -c 4096 {} +
// Both run against the page cache (one warm-up run each). The tree lives in
// /tmp and is deleted at the end.
#include <unistd.h>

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
using tarnwick::bench::Clock;
using tarnwick::bench::median;
using tarnwick::bench::millis;

void write_skill(const fs::path& dir, int i) {
  fs::create_directories(dir);
  std::ofstream f(dir / "SKILL.md");
  f << "---\nname: Skill " << i << "\ndescription: Helps the agent with task number " << i << "\nversion: 1." << i % 10
    << ".0\nauthor: bench\ntags: [tools, bench]\n---\n\n# Skill " << i << "\n";
  for (int line = 0; line < 40; ++line) f << "Step " << line << ": do the thing carefully and report back.\n";
}

}  // namespace

int main() {
  namespace log = tarnwick::log;
  log::init(std::string("off"), std::nullopt);
  std::string tmpl = "/tmp/tarnwick-skills-bench-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path home(tmpl);
  const fs::path own = home / ".openclaw/skills", workspace = home / ".openclaw/workspace/skills";
  for (int i = 0; i < 500; ++i) write_skill((i % 5 == 0 ? workspace : own) / ("skill-" + std::to_string(i)), i);

  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", home.c_str(), 1);
  std::vector<double> ours;
  std::size_t listed = 0;
  {
    tarnwick::testing::AppDispatcher invoke;
    (void)invoke("get_installed_skills");
    for (int i = 0; i < 30; ++i) {
      const auto t0 = Clock::now();
      const auto r = invoke("get_installed_skills");
      ours.push_back(millis(Clock::now() - t0));
      listed = r ? r->size() : 0;
    }
  }
  ::setenv("HOME", old_home.c_str(), 1);
  const std::vector<std::string> shell = {
      "find", own.string(), workspace.string(), "-name", "SKILL.md", "-exec", "head", "-c", "4096", "{}", "+"};
  (void)tarnwick::bench::run_program(shell, home);
  std::vector<double> find;
  for (int i = 0; i < 30; ++i) find.push_back(tarnwick::bench::run_program(shell, home).ms);
  std::error_code ec;
  fs::remove_all(home, ec);

  std::printf("%-52s %12s\n", "500 skill folders", "median ms");
  std::printf("%-52s %12.3f   (%zu skills)\n", "get_installed_skills (dispatcher, in process)", median(ours), listed);
  std::printf("%-52s %12.3f\n", "find ... -name SKILL.md -exec head -c 4096 {} +", median(find));
  std::printf("%-52s %12.2f   (goal: at most 2)\n", "ratio (get_installed_skills / find)", median(ours) / median(find));
  return listed == 500 ? 0 : 1;
}
