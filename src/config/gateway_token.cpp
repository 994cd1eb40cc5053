#include "config/gateway_token.h"

#include <nlohmann/json.hpp>

#include "platform/random.h"
#include "shell/files.h"
#include "shell/paths.h"

namespace tarnwick {

std::expected<std::string, std::string> new_gateway_token() {
  auto bytes = platform::secure_random_bytes(24);
  if (!bytes) return std::unexpected(bytes.error().text);
  static constexpr char k_hex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char c : *bytes) {
    token += k_hex[c >> 4];
    token += k_hex[c & 15];
  }
  return token;
}

std::expected<std::string, std::string> ensure_gateway_token() {
  const std::string path = config_file_path();
  auto guard = lock_file(path);
  if (auto existing = configured_gateway_token()) return *existing;
  nlohmann::json doc = nlohmann::json::object();
  if (auto text = read_file(path)) {
    doc = nlohmann::json::parse(*text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
      return std::unexpected(std::string("解析配置文件失败: openclaw.json 不是有效的 JSON 对象"));
    }
  } else if (text.error().code != ENOENT) {
    return std::unexpected("读取配置文件失败: " + text.error().text);
  }
  auto token = new_gateway_token();
  if (!token) return token;
  auto& gateway = doc["gateway"];
  if (!gateway.is_object()) gateway = nlohmann::json::object();
  auto& auth = gateway["auth"];
  if (!auth.is_object()) auth = nlohmann::json::object();
  auth["token"] = *token;
  if (auto r = write_file_with_parents(path, doc.dump(2), 0600); !r) {
    return std::unexpected("写入配置文件失败: " + r.error().text);
  }
  return token;
}

}  // namespace tarnwick
