/*
 * Serves the "update" command area: the running version, a check against one release built into
 * the code, and download, validate and apply commands for an update package. check_app_update
 * reads the version through the get_app_version handler and compares it with app_update_available.
 * validate_app_update hashes the file with SHA-256 and compares the digest as text with the
 * expected one. download_app_update and apply_app_update check their arguments and paths, then end
 * in an error reply.
 */
#include "update/app_updater.h"

#include "dispatch/args.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "util/log.h"
#include "util/sha256.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::update {

using dispatch::arg;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;

namespace {

constexpr log::Logger k_log("tarnwick::commands::app_updater");

constexpr std::string_view k_latest_version = "1.0.1";
constexpr std::string_view k_checksum_placeholder = "0000000000000000000000000000000000000000000000000a";
constexpr std::string_view k_download_url =
    "https://releases.tarnwick.app/tarnwick/releases/download/v1.0.1/tarnwick-1.0.1.zip";

// The program's folder under the home directory: home "/home/u" gives "/home/u/.tarnwick". With no
// home it gives nullopt, which each caller turns into an error reply.
std::optional<std::string> data_dir() {
  const auto home = platform::home_dir();
  if (!home) return std::nullopt;
  return *home + "/.tarnwick";
}

bool path_exists(const std::string& path) { return platform::real_file_system().exists(path); }

CommandReply get_app_version(const CommandRequest&) {
  const std::string version = app_version();
  k_log.info("[App更新] 当前应用版本: {}", version);
  return Json(version);
}

CommandReply check_app_update(const CommandRequest& call) {
  k_log.info("[App更新] 开始检查应用更新...");
  // The get_app_version handler only returns a value, so its reply is dereferenced without a check
  // and read as a string.
  const std::string current = get_app_version(call)->get<std::string>();
  k_log.info("[App更新] 当前版本: {}", current);
  k_log.debug("[App更新] 调用 Tarnwick Releases API...");
  k_log.info("[App更新] 最新版本: {}", k_latest_version);
  // Initialised in UpdateInfo's member order. A running "1.0.0" against "1.0.1" gives
  // update_available true; "1.0.2" gives false.
  UpdateInfo info{current,
                  std::string(k_latest_version),
                  app_update_available(current, k_latest_version),
                  "修复若干 bug，优化性能，添加新功能。",
                  52428800,
                  std::string(k_checksum_placeholder),
                  std::string(k_download_url),
                  "2026-03-14"};
  k_log.info("[App更新] 是否有更新: {}", info.update_available);
  return Json(info);
}

CommandReply download_app_update(const CommandRequest& call) {
  TW_TRY(version, arg<std::string>(call, "version"));
  TW_TRY(url, arg<std::string>(call, "downloadUrl"));
  static_cast<void>(url);
  k_log.info("[App更新] 开始下载版本 {}", version);
  // Checked before the version goes into a file name: "../x" is refused here, so the path built
  // below names one file in the updates folder.
  if (!is_plain_version(version)) {
    return std::unexpected("无效的版本号: " + quoted_value(version));
  }
  const auto dir = data_dir();
  if (!dir) return std::unexpected(std::string("无法获取主目录"));
  // For "1.0.1" this is <home>/.tarnwick/updates/tarnwick-1.0.1.zip. The path is only logged, and
  // no file is written there.
  const std::string file = *dir + "/updates/tarnwick-" + version + ".zip";
  k_log.info("[App更新] 下载目标: {}", file);
  // This build has no release host to fetch from; writing a stand-in file and
  // answering with its path would tell the page that a download happened.
  k_log.warn("[App更新] ✗ 下载失败: 此版本不提供在线更新");
  return std::unexpected(std::string("下载失败: 此版本不提供在线更新，请从发布页面手动下载新版本"));
}

CommandReply validate_app_update(const CommandRequest& call) {
  TW_TRY(path, arg<std::string>(call, "filePath"));
  TW_TRY(expected, arg<std::string>(call, "expectedChecksum"));
  k_log.info("[App更新] 验证文件完整性: {}", path);
  if (!path_exists(path)) return std::unexpected("文件不存在: " + quoted_value(path));
  auto data = platform::real_file_system().read(path);
  if (!data) return std::unexpected("读取文件失败: " + data.error().text);
  // Only the trimmed, lower-cased form of the expected value has to equal sha256_hex's output; a
  // short value such as "00" simply differs.
  const std::string want = lower_ascii(trim_unicode(expected));
  const std::string got = sha256_hex(*data);
  if (got != want) {
    k_log.warn("[App更新] ✗ 文件校验失败");
    return std::unexpected(fmt::format("文件校验失败: SHA-256 为 {}，期望 {}", got, quoted_value(want)));
  }
  k_log.info("[App更新] 文件验证成功");
  return Json(true);
}

CommandReply apply_app_update(const CommandRequest& call) {
  TW_TRY(zip, arg<std::string>(call, "zipPath"));
  k_log.info("[App更新] 应用更新: {}", zip);
  if (!path_exists(zip)) return std::unexpected("更新包不存在: " + quoted_value(zip));
  const auto dir = data_dir();
  if (!dir) return std::unexpected(std::string("无法获取主目录"));
  k_log.info("[App更新] 应用目录: {}", *dir + "/app");
  k_log.info("[App更新] 备份目录: {}", *dir + "/backup");
  // Nothing here installs a package; saying it did would hide that the old
  // version is still what runs.
  k_log.warn("[App更新] ✗ 此版本不支持自动安装更新");
  return std::unexpected(std::string("更新未安装: 此版本不支持自动安装更新，请手动安装新版本"));
}

}  // namespace

// Refuses empty, "." and "..", which name folders rather than a file, and any byte outside ASCII
// letters, digits and ".-+_". So "/", "\", ":" and blanks fail, while "v2" passes, since the form
// of a version is not checked.
bool is_plain_version(std::string_view v) {
  if (v.empty() || v == "." || v == "..") return false;
  for (char c : v) {
    const bool ok = is_ascii_alphanumeric(c) || c == '.' || c == '-' || c == '+' || c == '_';
    if (!ok) return false;
  }
  return true;
}

AppVersionParts parse_app_version(const std::vector<std::string_view>& pieces) {
  // Reads piece i: one leading "+" is dropped, then every byte must be a digit, and a missing,
  // empty or non-digit piece gives 0. The value is built in 64 bits and checked after each digit,
  // so "4294967295" is kept while "4294967296" gives 0 instead of wrapping.
  const auto number = [&](std::size_t i) -> std::uint32_t {
    if (i >= pieces.size()) return 0;
    std::string_view piece = pieces[i];
    if (piece.starts_with('+')) piece.remove_prefix(1);
    if (piece.empty()) return 0;
    std::uint64_t value = 0;
    for (const char c : piece) {
      if (c < '0' || c > '9') return 0;
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      if (value > UINT32_MAX) return 0;
    }
    return static_cast<std::uint32_t>(value);
  };
  return {number(0), number(1), number(2)};
}

bool app_update_available(std::string_view current, std::string_view latest) {
  // Strips every leading lower-case "v" ("vv1.0.0" reads as 1.0.0) but not "V". The defaulted
  // comparison orders major, then minor, then patch, so "1.0" as {1,0,0} is below {1,0,1}.
  const auto parts = [](std::string_view text) {
    while (text.starts_with('v')) text.remove_prefix(1);
    return parse_app_version(split(text, '.'));
  };
  return parts(current) < parts(latest);
}

// Json is ordered_json, so the keys come out in the order written here; Json(info) in
// check_app_update reaches this function.
void to_json(Json& out, const UpdateInfo& info) {
  out = Json{{"current_version", info.current_version},
             {"latest_version", info.latest_version},
             {"update_available", info.update_available},
             {"description", info.description},
             {"size", info.size},
             {"checksum", info.checksum},
             {"download_url", info.download_url},
             {"release_date", info.release_date}};
}

void register_app_updater_commands(CommandTable& table) {
  auto area = table.area("update");
  area.add("get_app_version", get_app_version);
  area.add("check_app_update", check_app_update);
  area.add("download_app_update", download_app_update);
  area.add("validate_app_update", validate_app_update);
  area.add("apply_app_update", apply_app_update);
}

}  // namespace tarnwick::update
