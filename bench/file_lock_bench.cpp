// What the cross-process document lock costs the two most frequent writes, on
// the large openclaw.json (200 providers of 20 models each) and an env file of
// 200 keys. Each edit runs twice, with the same work: read, change, atomic
// write (temporary, fsync, rename) without the lock, and through the files
// document edit (platform/document_edit.h), which holds the lock from the read
// to the rename. Beside them the commands themselves, through the dispatcher.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "config/config_commands.h"
#include "config/document.h"
#include "home/paths.h"
#include "large_document.h"
#include "platform/document_edit.h"
#include "platform/file_system.h"
#include "stats.h"
#include "support/invoke.h"
#include "support/scratch.h"
#include "util/log.h"
#include "util/text.h"

namespace {

using tarnwick::Json;
using tarnwick::bench::median;
using tarnwick::bench::timed_ms;
// What an edit makes of the current text.
using FileEdit = std::function<std::optional<std::string>(const std::optional<std::string>& current)>;

using tarnwick::bench::k_providers;
constexpr int k_runs = 100;

// The provider edit's work: parse the whole document, replace one provider, write it out.
FileEdit provider_edit(int provider) {
  return [provider](const std::optional<std::string>& current) -> std::optional<std::string> {
    auto doc = tarnwick::config::parse_document(*current);
    (*doc)["models"]["providers"]["provider-" + std::to_string(provider)]["baseUrl"] =
        "https://edited.example/v" + std::to_string(provider);
    return tarnwick::config::serialize_document(*doc).value();
  };
}

// The env edit's work: check the text, replace one line among 200.
FileEdit env_edit(int key) {
  return [key](const std::optional<std::string>& current) -> std::optional<std::string> {
    if (!tarnwick::is_valid_utf8(*current)) return std::nullopt;
    const std::string prefix = "export KEY_" + std::to_string(key) + "=";
    std::vector<std::string> lines;
    for (auto line : tarnwick::split_lines(*current)) {
      lines.emplace_back(line.starts_with(prefix) ? prefix + "\"edited\"" : std::string(line));
    }
    return tarnwick::join(lines, "\n");
  };
}

struct Pair {
  std::vector<double> before;  // without the lock
  std::vector<double> after;   // through the locked read-modify-write
};

// One edit without and one with the lock in turn, the first of the two
// alternating, so that a slower moment of the machine falls on both sides.
Pair measure(const std::string& path, FileEdit (*edit)(int)) {
  auto& files = tarnwick::platform::real_file_system();
  Pair out;
  for (int i = 0; i < k_runs; ++i) {
    const auto unlocked = [&] {
      out.before.push_back(timed_ms(1, [&] {
        auto text = files.read(path);
        auto next = edit(i % k_providers)(*text);
        if (!files.write_file_with_parents(path, *next, {0600, {}})) std::exit(1);
      })[0]);
    };
    const auto locked = [&] {
      out.after.push_back(timed_ms(1, [&] {
        tarnwick::platform::DocumentLock lock(path);
        const auto change =
            [&](const tarnwick::platform::ReadText& text) -> std::expected<std::optional<std::string>, std::string> {
          return edit(i % k_providers)(*text);
        };
        if (!lock.held() || !tarnwick::platform::edit_text_locked(path, change, {0600, {}}, "")) std::exit(1);
      })[0]);
    };
    if (i % 2 == 0) {
      unlocked();
      locked();
    } else {
      locked();
      unlocked();
    }
  }
  return out;
}

}  // namespace

int main() {
  tarnwick::log::init(std::string("error"), std::nullopt);
  tarnwick::testing::ScratchHome home;
  tarnwick::bench::ConfigCommands call;

  for (int p = 0; p < k_providers; ++p) {
    call("save_provider", tarnwick::bench::save_args(p));
    call("save_env_value", {{"key", "KEY_" + std::to_string(p)}, {"value", "value-" + std::to_string(p)}});
  }
  const std::string config = tarnwick::home::config_file_path();
  const std::string env = tarnwick::home::env_file_path();
  auto& files = tarnwick::platform::real_file_system();

  const Pair provider = measure(config, &provider_edit);
  const Pair env_value = measure(env, &env_edit);
  const auto lock_only = timed_ms(k_runs * 10, [&](int) { tarnwick::platform::DocumentLock lock(config); });
  const auto save_provider =
      timed_ms(k_runs, [&](int i) { call("save_provider", tarnwick::bench::save_args(i % k_providers)); });
  const auto save_env = timed_ms(k_runs, [&](int i) {
    call("save_env_value", {{"key", "KEY_" + std::to_string(i % k_providers)}, {"value", "v"}});
  });

  std::printf("openclaw.json %zu bytes, env %zu bytes\n", files.read(config)->size(), files.read(env)->size());
  std::printf("%-36s %6s %16s %16s %8s\n", "measure", "runs", "no lock (ms)", "locked (ms)", "ratio");
  for (const auto& [name, pair] : {std::pair{"provider edit (200 x 20 document)", &provider},
                                   std::pair{"env value edit (200 keys)", &env_value}}) {
    std::printf("%-36s %6zu %16.3f %16.3f %7.3fx\n", name, pair->after.size(), median(pair->before),
                median(pair->after), median(pair->after) / median(pair->before));
  }
  std::printf("%-36s %6zu %16s %16.4f\n", "lock taken and released alone", lock_only.size(), "-", median(lock_only));
  // The lock's own time as a share of each command (its ratio over the command without it).
  for (const auto& [name, v] :
       {std::pair{"save_provider command", &save_provider}, std::pair{"save_env_value command", &save_env}}) {
    std::printf("%-36s %6zu %16s %16.3f %7.4fx\n", name, v->size(), "-", median(*v),
                median(*v) / (median(*v) - median(lock_only)));
  }
  return 0;
}
