/*
 * Hands out the gateway's access token and the console address built from it.
 * get_or_create_gateway_token loads openclaw.json under the config lock and returns the non-empty
 * string stored at /gateway/auth/token. When there is none, it takes a new one from
 * new_gateway_token, sets it together with token authentication and the local gateway mode, and
 * saves the document. dashboard_url then puts a token into the local console address.
 */
#include "config/gateway_token.h"

#include <fmt/format.h>

#include "config/document.h"
#include "home/paths.h"
#include "platform/random.h"
#include "util/log.h"
#include "util/text.h"
#include "util/try.h"

namespace tarnwick::config {
namespace {

constexpr log::Logger k_log("tarnwick::commands::config");

}  // namespace

std::expected<std::string, std::string> new_gateway_token() {
  // Twenty-four random bytes, two hex digits each, give the 48-digit token the header promises.
  auto bytes = platform::secure_random_bytes(24);
  if (!bytes) return std::unexpected(bytes.error().text);
  return to_hex(*bytes);
}

std::expected<std::string, std::string> get_or_create_gateway_token() {
  k_log.info("[Gateway Token] 获取或创建 Gateway Token...");
  // The lookup and the creation share one lock, so two callers create one token.
  auto guard = config::lock_openclaw_config();
  TW_TRY(doc, config::load_openclaw_config());
  // Only a non-empty string counts as stored; a number, null or "" falls through and is replaced
  // by a new token.
  if (const auto* stored = config::pointer_get(doc, "/gateway/auth/token");
      stored != nullptr && stored->is_string() && !stored->get_ref<const std::string&>().empty()) {
    k_log.info("[Gateway Token] ✓ 使用现有 Token");
    return stored->get<std::string>();
  }
  // A stored token is handed out as it is; only a new one needs the lock.
  if (auto held = guard.held(); !held) return std::unexpected(held.error().text);
  auto token = new_gateway_token();
  if (!token) return std::unexpected("生成 Gateway Token 失败: " + token.error());
  // The log line masks the token, so the secret never reaches the log.
  k_log.info("[Gateway Token] 生成新 Token: {}...", "***");
  // The three key paths are set in order and the first failure returns at once; the document is
  // saved only after all three are set.
  for (const auto& [keys, value] : {std::pair<config::KeyPath, std::string>{{"gateway", "auth", "token"}, *token},
                                    {{"gateway", "auth", "mode"}, "token"},
                                    {{"gateway", "mode"}, "local"}}) {
    if (auto r = config::set_key_path(doc, keys, value); !r) return std::unexpected(r.error());
  }
  if (auto r = config::save_openclaw_config(doc); !r) return std::unexpected(r.error());
  k_log.info("[Gateway Token] ✓ Token 已保存到配置");
  return token;
}

std::string dashboard_url(std::string_view token) {
  // The token is percent-encoded, so any character it holds stays inside the one query value.
  return fmt::format("http://localhost:{}?token={}", home::k_gateway_port, percent_encode(token));
}

}  // namespace tarnwick::config
