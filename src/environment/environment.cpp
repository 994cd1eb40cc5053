/*
 * Probes the machine for Node.js and the OpenClaw command line, checks the agent home folder, and
 * asks npm for the newest release in the supported range. Each probe is an awaitable that runs a
 * child with a time-out, and the plain functions wrap these with run_here.
 * check_environment_awaited runs the probes in order into an EnvironmentStatus.
 * check_openclaw_update_awaited stops at the first missing version before comparing with is_older.
 * The to_json functions shape both results for the page.
 */
#include "environment/environment.h"

#include <fmt/format.h>

#include "home/paths.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "shell/awaited_runners.h"
#include "shell/runners.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/text.h"
#include "util/version_order.h"

#ifndef TARNWICK_OPENCLAW_VERSIONS
#error "the build sets TARNWICK_OPENCLAW_VERSIONS"
#endif

namespace tarnwick::environment {

using home::extended_path;
using home::node_folders;
using home::openclaw_dir;
using home::os_name;
using shell::cmd_awaited;
using shell::openclaw_awaited;
using shell::run_here;
using shell::RunResult;

namespace {

constexpr log::Logger k_log("tarnwick::commands::installer");

// A version answer: the trimmed output of a run that ended well, when it
// starts with "v". Awaited, and ended at the version-query time-out.
boost::asio::awaitable<std::optional<std::string>> version_answer(std::string program, std::string path_value) {
  // The child's one environment change is PATH, so node and whatever it starts resolve against the
  // search's PATH value.
  platform::SpawnSpec spec;
  spec.program = std::move(program);
  spec.args.emplace_back("--version");
  platform::EnvChange path;
  path.name = "PATH";
  path.value = std::move(path_value);
  spec.env.push_back(std::move(path));
  auto r = co_await platform::run_awaited(std::move(spec), shell::child_timeout::version_query);
  // A failed spawn, a time-out and a non-zero exit all count as no version.
  if (!r || r->timed_out || !r->status.success()) co_return std::nullopt;
  std::string text = trimmed(decode_utf8_lossy(r->out));
  if (text.empty() || !text.starts_with('v')) co_return std::nullopt;
  co_return text;
}

}  // namespace

NodeSearch default_node_search() { return {extended_path(), node_folders()}; }

boost::asio::awaitable<std::optional<std::string>> find_node_version_awaited(NodeSearch search) {
  // Programs are started directly, never through a shell line.
  if (platform::find_on_path("node", search.path_value)) {
    // PATH is tried first. A node found there that fails to answer falls through to the folders.
    if (auto v = co_await version_answer("node", search.path_value)) {
      k_log.info("[环境检查] 通过 PATH 找到 Node.js: {}", *v);
      co_return v;
    }
  }
  // Folders are tried in order, and each candidate gets the same PATH value. A missing file is
  // skipped without starting anything, and the first candidate that answers wins.
  for (const auto& folder : search.folders) {
    const std::string candidate = folder + "/node";
    if (!platform::real_file_system().exists(candidate)) continue;
    if (auto v = co_await version_answer(candidate, search.path_value)) {
      k_log.info("[环境检查] 在 {} 找到 Node.js: {}", candidate, *v);
      co_return v;
    }
  }
  co_return std::nullopt;
}

std::optional<std::string> find_node_version(const NodeSearch& search) {
  return run_here(find_node_version_awaited(search));
}

// Example: "v22.12.0" loses its v, keeps "22" before the first dot and gives 22. More than 10
// digits, a non-digit, an empty part or a value above the u32 maximum gives 0. The 10-digit cap
// keeps the uint64 sum from overflowing.
std::uint32_t node_major(std::string_view version) {
  while (version.starts_with('v')) version.remove_prefix(1);
  version = version.substr(0, version.find('.'));
  if (version.empty() || version.size() > 10) return 0;
  std::uint64_t value = 0;
  for (char c : version) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value > 0xFFFFFFFFull ? 0 : static_cast<std::uint32_t>(value);
}

boost::asio::awaitable<std::optional<std::string>> installed_openclaw_version_awaited() {
  // (Named, not braced in the co_await: GCC 12 mishandles an initializer list there.)
  std::vector<std::string> args(1, "--version");
  auto r = co_await openclaw_awaited(std::move(args), shell::child_timeout::version_query);
  if (!r) co_return std::nullopt;
  // An exit code of 0 is not enough: the answer must state a version.
  co_return version_statement(*r);
}

std::optional<std::string> installed_openclaw_version() { return run_here(installed_openclaw_version_awaited()); }

// The build's version range text, which the #error above requires to be set.
std::string supported_openclaw_versions() { return TARNWICK_OPENCLAW_VERSIONS; }

std::string openclaw_package_spec() { return "openclaw@" + supported_openclaw_versions(); }

namespace {

// The newest release that `npm view ... version --json` answered.
std::optional<std::string> newest_release_in(const RunResult& r) {
  // A result holding an error is logged and gives no release.
  if (!r) {
    k_log.warn("[版本检查] 获取最新版本失败: {}", r.error());
    return std::nullopt;
  }
  // One matching release prints a JSON string, several a JSON array.
  const auto parsed = try_parse_json<Json>(*r);
  // A parse failure becomes a discarded value, which is neither a string nor an array. Only then
  // is the trimmed raw text taken as a single release, and valid JSON of any other kind yields
  // none.
  const Json answer = parsed ? *parsed : Json(Json::value_t::discarded);
  std::vector<std::string> releases;
  if (answer.is_string()) {
    releases.push_back(answer.get<std::string>());
  } else if (answer.is_array()) {
    for (const auto& item : answer) {
      if (item.is_string()) releases.push_back(item.get<std::string>());
    }
  } else if (const std::string text = trimmed(*r); !text.empty() && answer.is_discarded()) {
    releases.push_back(text);
  }
  std::optional<std::string> newest;
  // Keeps the newest by is_older; an empty list returns nothing.
  for (auto& release : releases) {
    if (!newest || is_older(*newest, release)) newest = std::move(release);
  }
  return newest;
}

}  // namespace

boost::asio::awaitable<std::optional<std::string>> newest_supported_openclaw_awaited() {
  // The spec is our own build setting; quoted all the same. A registry that
  // never answers ends at the registry time-out, not after npm's own minutes.
  std::string line = fmt::format("npm view '{}' version --json", openclaw_package_spec());
  co_return newest_release_in(co_await cmd_awaited(std::move(line), shell::child_timeout::registry_query));
}

Json to_json(const EnvironmentStatus& s) {
  const bool node_installed = s.node_version.has_value();
  const bool openclaw_installed = s.openclaw_version.has_value();
  // ready needs Node.js present and recent enough, and OpenClaw present. Whether the config folder
  // exists does not count.
  return Json{{"node_installed", node_installed},
              {"node_version", optional_json(s.node_version)},
              {"node_version_ok", s.node_version_ok},
              {"openclaw_installed", openclaw_installed},
              {"openclaw_version", optional_json(s.openclaw_version)},
              {"config_dir_exists", s.config_dir_exists},
              {"ready", node_installed && s.node_version_ok && openclaw_installed},
              {"os", s.os}};
}

boost::asio::awaitable<EnvironmentStatus> check_environment_awaited() {
  EnvironmentStatus s;
  s.os = os_name();
  k_log.info("[环境检查] 开始检查系统环境...");
  k_log.info("[环境检查] 操作系统: {}", s.os);
  k_log.info("[环境检查] 检查 Node.js...");
  s.node_version = co_await find_node_version_awaited(default_node_search());
  // A missing version, or one whose major is below 22 (an unparsable text gives major 0), is not
  // ok.
  s.node_version_ok = s.node_version && node_major(*s.node_version) >= k_min_node_major;
  k_log.info("[环境检查] Node.js: installed={}, version={}, version_ok={}", s.node_version.has_value(),
             some_or_none(s.node_version), s.node_version_ok);
  k_log.info("[环境检查] 检查 OpenClaw...");
  s.openclaw_version = co_await installed_openclaw_version_awaited();
  k_log.info("[环境检查] OpenClaw: installed={}, version={}", s.openclaw_version.has_value(),
             some_or_none(s.openclaw_version));
  const std::string dir = openclaw_dir();
  s.config_dir_exists = platform::real_file_system().exists(dir);
  k_log.info("[环境检查] 配置目录: {}, exists={}", dir, s.config_dir_exists);
  // The same rule as to_json's ready, recomputed for the log.
  k_log.info("[环境检查] 环境就绪状态: ready={}", s.node_version && s.node_version_ok && s.openclaw_version);
  co_return s;
}

EnvironmentStatus check_environment() { return run_here(check_environment_awaited()); }

Json to_json(const UpdateCheckResult& r) {
  return Json{{"update_available", r.update_available},
              {"current_version", optional_json(r.current_version)},
              {"latest_version", optional_json(r.latest_version)},
              {"error", optional_json(r.error)}};
}

boost::asio::awaitable<UpdateCheckResult> check_openclaw_update_awaited() {
  k_log.info("[版本检查] 开始检查 OpenClaw 更新...");
  UpdateCheckResult r;
  r.current_version = co_await installed_openclaw_version_awaited();
  k_log.info("[版本检查] 当前版本: {}", some_or_none(r.current_version));
  // Without an installed version the registry is never queried.
  if (!r.current_version) {
    k_log.info("[版本检查] OpenClaw 未安装");
    r.error = "OpenClaw 未安装";
    co_return r;
  }
  // Only releases of the supported line are offered: newer ones keep their
  // sessions and scheduled jobs where Tarnwick cannot read them.
  r.latest_version = co_await newest_supported_openclaw_awaited();
  k_log.info("[版本检查] 最新版本: {}", some_or_none(r.latest_version));
  if (!r.latest_version) {
    r.error = "无法获取最新版本信息";
    co_return r;
  }
  // An update is offered only when the installed version sorts older than the newest supported
  // one; an equal or newer install gives false.
  r.update_available = is_older(*r.current_version, *r.latest_version);
  k_log.info("[版本检查] 是否有更新: {}", r.update_available);
  co_return r;
}

UpdateCheckResult check_openclaw_update() { return run_here(check_openclaw_update_awaited()); }

}  // namespace tarnwick::environment
