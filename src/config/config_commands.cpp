// The configuration commands: the document, the env file, the provider presets,
// the gateway token, providers and models, and the AI summary.
#include "config/config_commands.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

#include "config/agent_settings.h"
#include "config/ai_summary.h"
#include "config/document.h"
#include "config/gateway_token.h"
#include "config/openclaw_verdict.h"
#include "config/provider_models.h"
#include "config/provider_presets.h"
#include "dispatch/args.h"
#include "dispatch/awaited.h"
#include "home/env_file.h"
#include "home/export_target.h"
#include "home/paths.h"
#include "platform/file_system.h"
#include "shell/awaited_runners.h"
#include "shell/runners.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::config {

using dispatch::add_awaited;
using dispatch::arg;
using dispatch::AwaitedReply;
using dispatch::CommandReply;
using dispatch::CommandRequest;
using dispatch::CommandTable;
using dispatch::optional_arg;
using dispatch::reply_of;
using home::config_file_path;
using home::env_file_path;
using home::export_target_refusal;
using home::k_gateway_port;
using home::openclaw_dir;
using home::read_env_value;
using home::write_env_value;
using shell::openclaw_awaited;

namespace {

constexpr log::Logger k_log("tarnwick::commands::config");

// A replacement document must be an object: anything else would wipe the
// configuration and make every later edit fail.
std::expected<void, std::string> check_replacement(const config::Document& doc, std::string_view prefix) {
  if (!doc.is_object()) {
    return std::unexpected(fmt::format("{}配置的根是 {}，不是 JSON 对象", prefix, config::type_name(doc)));
  }
  return {};
}

CommandReply get_config_command(const CommandRequest&) { return reply_of(get_config()); }

CommandReply save_config(const CommandRequest& call) {
  // Measured before anything copies the value: copying and writing recurse.
  const bool too_deep = call.args.is_object() && call.args.contains("config") &&
                        config::nesting_depth(call.args["config"]) > config::k_max_depth;
  TW_TRY(value, too_deep ? CommandReply(Json()) : arg<Json>(call, "config"));
  k_log.info("[保存配置] 保存 openclaw.json 配置...");
  if (too_deep) {
    const std::string text = fmt::format("保存配置失败: 配置嵌套超过 {} 层", config::k_max_depth);
    k_log.error("[保存配置] ✗ 配置保存失败: {}", text);
    return std::unexpected(text);
  }
  const config::Document doc(value);
  if (k_log.enabled(log::Level::debug)) k_log.debug("[保存配置] 配置内容: {}", config::masked_dump(doc));
  auto saved = check_replacement(doc, "保存配置失败: ");
  if (saved) saved = config::save_openclaw_config(doc);
  if (!saved) {
    k_log.error("[保存配置] ✗ 配置保存失败: {}", saved.error());
    return std::unexpected(saved.error());
  }
  k_log.info("[保存配置] ✓ 配置保存成功");
  return Json("配置已保存");
}

CommandReply get_env_value(const CommandRequest& call) {
  TW_TRY(key, arg<std::string>(call, "key"));
  k_log.info("[获取环境变量] 读取环境变量: {}", key);
  auto value = read_env_value(env_file_path(), key);
  if (!value) {
    k_log.debug("[获取环境变量] {} 不存在", key);
    return Json();
  }
  k_log.debug("[获取环境变量] {}={} (已脱敏)", key, "***");
  return Json(*value);
}

CommandReply save_env_value(const CommandRequest& call) {
  TW_TRY(key, arg<std::string>(call, "key"));
  TW_TRY(value, arg<std::string>(call, "value"));
  const std::string path = env_file_path();
  k_log.info("[保存环境变量] 保存环境变量: {}", key);
  k_log.debug("[保存环境变量] 环境文件路径: {}", path);
  if (auto r = write_env_value(path, key, value); !r) {
    k_log.error("[保存环境变量] ✗ 保存失败: {}", r.error());
    return std::unexpected("保存环境变量失败: " + r.error());
  }
  k_log.info("[保存环境变量] ✓ 环境变量 {} 保存成功", key);
  return Json("环境变量已保存");
}

// The names of the members of an object at `pointer` (none when it is no object).
std::vector<std::string> member_names(const config::Document& doc, std::string_view pointer) {
  std::vector<std::string> names;
  if (const auto* at = config::pointer_get(doc, pointer); at != nullptr && at->is_object()) {
    for (const auto& [name, _] : at->items()) names.push_back(name);
  }
  return names;
}

// What replacing `current` with `incoming` takes away: the model providers
// and channels that only the current document holds.
Json import_preview(const config::Document& current, const config::Document& incoming) {
  Json preview = Json::object();
  for (const auto& [key, pointer] : {std::pair{"Providers", "/models/providers"}, std::pair{"Channels", "/channels"}}) {
    const auto had = member_names(current, pointer);
    const auto kept = member_names(incoming, pointer);
    Json lost = Json::array();
    for (const auto& name : had) {
      if (std::find(kept.begin(), kept.end(), name) == kept.end()) lost.push_back(name);
    }
    preview[std::string("lost") + key] = lost;
    preview[std::string("incoming") + key] = kept;
  }
  return preview;
}

// Keeps `former` as "openclaw.json.20261216-083012.bak" (the local time of the
// import) beside the document. Answers the name.
std::expected<std::string, std::string> keep_backup(const std::string& former) {
  return config::keep_dated_backup(config_file_path(), [&](const std::string& name) {
    return platform::real_file_system().write_new(name, former, 0600);
  });
}

// Checks the file (JSON, an object, and OpenClaw's own verdict) and either
// answers what it would take away (`preview`) or replaces the document with
// it, byte for byte, keeping the former document beside it as a dated backup.
AwaitedReply import_config(CommandRequest call) {
  TW_CO_TRY(path, arg<std::string>(call, "path"));
  TW_CO_TRY(preview, optional_arg<bool>(call, "preview"));
  k_log.info("[导入配置] 正在从 {} 导入配置...", path);
  auto& files = platform::real_file_system();
  if (!files.exists(path)) co_return std::unexpected(std::string("导入源文件不存在"));
  auto text = files.read(path);
  if (!text) co_return std::unexpected("读取导入文件失败: " + text.error().text);
  if (!is_valid_utf8(*text)) co_return std::unexpected(std::string("读取导入文件失败: 文件不是有效的 UTF-8 文本"));
  // The same reader as the document's, so that what is imported can be loaded again.
  auto doc = config::parse_document(*text);
  if (!doc) co_return std::unexpected("导入内容不是有效的 JSON: " + doc.error());
  if (auto ok = check_replacement(*doc, "导入内容不是有效的配置: "); !ok) co_return std::unexpected(ok.error());
  if (auto verdict = co_await config::validate_config_file(path); !verdict) {
    co_return std::unexpected("导入内容不是有效的配置: " + verdict.error());
  }
  if (preview.value_or(false)) {
    auto current = config::load_openclaw_config();
    co_return import_preview(current ? *current : config::Document::object(), *doc);
  }
  auto lock = co_await config::lock_openclaw_config_awaited();
  if (auto held = lock.held(); !held) co_return std::unexpected("写入配置文件失败: " + held.error().text);
  auto here = lock.here();
  if (auto dir = files.make_private_dir(openclaw_dir()); !dir) {
    co_return std::unexpected("写入配置文件失败: " + dir.error().text);
  }
  Json answer{{"backup", nullptr}};
  if (files.exists(config_file_path())) {
    auto former = files.read(config_file_path());
    if (!former) co_return std::unexpected("备份当前配置失败: " + former.error().text);
    auto backup = keep_backup(*former);
    if (!backup) co_return std::unexpected("备份当前配置失败: " + backup.error());
    answer["backup"] = *backup;
    k_log.info("[导入配置] 原配置已备份到 {}", *backup);
  }
  if (auto r = files.write_file_with_parents(config_file_path(), *text, platform::secret_file_options()); !r) {
    co_return std::unexpected("写入配置文件失败: " + r.error().text);
  }
  k_log.info("[导入配置] ✓ 导入并覆盖成功");
  co_return answer;
}

// The settings page's save: `changes` maps key paths of its cards to new
// values (null: back to OpenClaw's default), written as one validated edit.
AwaitedReply save_agent_settings_command(CommandRequest call) {
  TW_CO_TRY(changes, arg<Json>(call, "changes"));
  k_log.info("[保存设置] 保存 {} 项设置...", changes.is_object() ? changes.size() : 0);
  TW_CO_TRY(saved, co_await config::save_agent_settings(changes));
  co_return Json{{"changed", saved}};
}

AwaitedReply under_config_lock(CommandReply (*body)(const CommandRequest&), CommandRequest call) {
  auto lock = co_await config::lock_openclaw_config_awaited();
  auto here = lock.here();
  co_return body(call);
}

CommandReply export_config(const CommandRequest& call) {
  TW_TRY(path, arg<std::string>(call, "path"));
  k_log.info("[导出配置] 正在将配置导出至: {}", path);
  auto& files = platform::real_file_system();
  std::string text;
  {
    auto guard = config::lock_openclaw_config();
    const std::string source = config_file_path();
    if (!files.exists(source)) return std::unexpected(std::string("当前配置文件不存在"));
    auto read = files.read(source);
    if (!read) return std::unexpected("读取源配置失败: " + read.error().text);
    if (!is_valid_utf8(*read)) return std::unexpected(std::string("读取源配置失败: 文件不是有效的 UTF-8 文本"));
    text = std::move(*read);
  }
  if (auto refused = export_target_refusal(path)) return std::unexpected("写入目标文件失败: " + *refused);
  // The copy holds the same API keys as the document: owner-only, like it.
  if (auto r = files.write_file_with_parents(path, text, platform::secret_file_options()); !r) {
    return std::unexpected("写入目标文件失败: " + r.error().text);
  }
  k_log.info("[导出配置] ✓ 导出成功");
  return Json();
}

AwaitedReply validate_openclaw_config(CommandRequest) {
  k_log.info("[配置校验] 正在校验 openclaw.json 配置...");
  std::vector<std::string> args;
  args.emplace_back("config");
  args.emplace_back("validate");
  auto r = co_await openclaw_awaited(std::move(args));
  if (!r) {
    k_log.error("[配置校验] ✗ 校验失败: {}", r.error());
    co_return std::unexpected("配置校验失败: " + r.error());
  }
  k_log.info("[配置校验] ✓ 校验成功");
  co_return Json(*r);
}

CommandReply get_official_providers(const CommandRequest&) {
  Json list = Json::array();
  for (const auto& p : config::official_provider_presets()) list.push_back(config::official_provider_json(p));
  return list;
}

CommandReply get_ai_providers(const CommandRequest&) {
  k_log.info("[AI Provider] 获取支持的 AI Provider 列表（旧版）...");
  Json list = Json::array();
  for (const auto& p : config::official_provider_presets()) list.push_back(config::ai_provider_option(p));
  return list;
}

CommandReply get_or_create_gateway_token_command(const CommandRequest&) {
  return reply_of(config::get_or_create_gateway_token());
}

CommandReply get_dashboard_url(const CommandRequest&) {
  k_log.info("[Dashboard URL] 获取 Dashboard URL...");
  TW_TRY(token, config::get_or_create_gateway_token());
  k_log.info("[Dashboard URL] ✓ URL: http://localhost:{}?token=***...", k_gateway_port);
  return Json(dashboard_url(token));
}

CommandReply save_provider_command(const CommandRequest& call) {
  TW_TRY(name, arg<std::string>(call, "providerName"));
  TW_TRY(base_url, arg<std::string>(call, "baseUrl"));
  TW_TRY(api_key, optional_arg<std::string>(call, "apiKey"));
  TW_TRY(api_type, arg<std::string>(call, "apiType"));
  TW_TRY(models, arg<std::vector<config::ModelConfig>>(call, "models"));
  return reply_of(config::save_provider(
      {std::move(name), std::move(base_url), std::move(api_key), std::move(api_type), std::move(models)}));
}

CommandReply delete_provider_command(const CommandRequest& call) {
  TW_TRY(name, arg<std::string>(call, "providerName"));
  return reply_of(config::delete_provider(name));
}

CommandReply set_primary_model_command(const CommandRequest& call) {
  TW_TRY(id, arg<std::string>(call, "modelId"));
  return reply_of(config::set_primary_model(id));
}

CommandReply add_available_model_command(const CommandRequest& call) {
  TW_TRY(id, arg<std::string>(call, "modelId"));
  return reply_of(config::add_available_model(id));
}

CommandReply remove_available_model_command(const CommandRequest& call) {
  TW_TRY(id, arg<std::string>(call, "modelId"));
  return reply_of(config::remove_available_model(id));
}

CommandReply get_ai_config_command(const CommandRequest&) { return config::get_ai_config(); }

}  // namespace

std::expected<Document, std::string> get_config() {
  k_log.info("[获取配置] 读取 openclaw.json 配置...");
  auto doc = load_openclaw_config();
  if (!doc) {
    k_log.error("[获取配置] ✗ 配置读取失败: {}", doc.error());
    return std::unexpected(std::move(doc.error()));
  }
  k_log.info("[获取配置] ✓ 配置读取成功");
  return doc;
}

void add_under_config_lock(CommandTable::Area& area, std::string_view name,
                           CommandReply (*body)(const CommandRequest&)) {
  add_awaited(area, name, [body](CommandRequest call) { return under_config_lock(body, std::move(call)); });
}

void register_config_commands(CommandTable& table) {
  auto area = table.area("config");
  area.add("get_config", &get_config_command);
  add_under_config_lock(area, "save_config", &save_config);
  area.add("get_env_value", &get_env_value);
  area.add("save_env_value", &save_env_value);
  add_awaited(area, "import_config", &import_config);
  add_under_config_lock(area, "export_config", &export_config);
  add_awaited(area, "validate_openclaw_config", &validate_openclaw_config);
  area.add("get_official_providers", &get_official_providers);
  area.add("get_ai_providers", &get_ai_providers);
  add_under_config_lock(area, "get_or_create_gateway_token", &get_or_create_gateway_token_command);
  add_under_config_lock(area, "get_dashboard_url", &get_dashboard_url);
  add_under_config_lock(area, "save_provider", &save_provider_command);
  add_under_config_lock(area, "delete_provider", &delete_provider_command);
  add_under_config_lock(area, "set_primary_model", &set_primary_model_command);
  add_under_config_lock(area, "add_available_model", &add_available_model_command);
  add_under_config_lock(area, "remove_available_model", &remove_available_model_command);
  area.add("get_ai_config", &get_ai_config_command);
  add_awaited(area, "save_agent_settings", &save_agent_settings_command);
}

}  // namespace tarnwick::config
