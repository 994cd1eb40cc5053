#pragma once
// What window tests seed a home with, in the files OpenClaw writes: a line of
// a session's transcript, and a month spent past its budget; and OpenClaw
// itself, where a per-user install puts it.
#include <cstdint>
#include <filesystem>
#include <string>

#include "support/scratch.h"
#include "util/json.h"
#include "util/utc_time.h"

namespace tarnwick::testing {

// The test peers as a per-user install lays them out: Node.js in ~/.local/bin,
// OpenClaw in npm's per-user folder ~/.npm-global/bin.
inline void link_openclaw(const std::filesystem::path& home, const Peers& peers) {
  std::filesystem::create_directories(home / ".local/bin");
  std::filesystem::create_directories(home / ".npm-global/bin");
  std::filesystem::create_symlink(peers.node_bin_dir / "node", home / ".local/bin/node");
  std::filesystem::create_symlink(peers.openclaw_bin, home / ".npm-global/bin/openclaw");
}

// An openclaw.json for a gateway on loopback with its own token (48 times
// `token`), no discovery and no update check, whose Telegram bot (`bot_token`)
// sends every request to a closed port of 127.0.0.1, beside `more_channels`.
inline Json gateway_with_a_cut_off_telegram(char token, const std::string& bot_token,
                                            const Json& more_channels = Json::object()) {
  Json channels = more_channels;
  channels["telegram"] = {{"enabled", true}, {"botToken", bot_token}, {"proxy", "http://127.0.0.1:9"}};
  return {{"gateway", {{"mode", "local"}, {"bind", "loopback"}, {"auth", {{"token", std::string(48, token)}}}}},
          {"discovery", {{"mdns", {{"mode", "off"}}}}},
          {"update", {{"checkOnStart", false}}},
          {"channels", channels}};
}

// One message of the transcript: its role, content blocks and time, and for a
// reply how it stopped and the error it ended on.
inline std::string message(const char* id, const char* role, const Json& content, std::int64_t at,
                           const char* stop = nullptr, const char* error = nullptr) {
  Json m{{"role", role}, {"content", content}, {"timestamp", at}};
  if (stop != nullptr) m["stopReason"] = stop;
  if (error != nullptr) m["errorMessage"] = error;
  return Json{{"type", "message"}, {"id", id}, {"timestamp", *rfc3339_utc_from_ms(at)}, {"message", m}}.dump() + "\n";
}

// A minute ago, 10 million input tokens of gpt-4o at $2.50 each million (the
// price in openclaw.json): $25 of a month limited to $20, an open critical
// alert.
inline void spend_past_the_budget(const std::filesystem::path& home) {
  const Json priced{{"type", "message"},
                    {"timestamp", *rfc3339_utc_from_ms(now_ms() - 60'000)},
                    {"message",
                     {{"role", "assistant"},
                      {"provider", "openai"},
                      {"model", "gpt-4o"},
                      {"usage", {{"input", 10'000'000}, {"output", 0}, {"cacheRead", 0}, {"cacheWrite", 0}}}}}};
  write_text(home / ".openclaw/agents/main/sessions/spend.jsonl", priced.dump() + "\n");
  write_text(home / ".openclaw/openclaw.json", R"({"models":{"providers":{
      "openai":{"models":[{"id":"gpt-4o","contextWindow":128000,"cost":{"input":2.5,"output":10}}]}}}})");
  write_text(home / ".openclaw/budget.json", R"({"dailyLimit": 100.0, "weeklyLimit": 100.0, "monthlyLimit": 20.0,
      "warningThreshold": 80, "criticalThreshold": 95, "enableAlerts": true, "autoOptimize": false,
      "preferredModels": {"primary": "gpt-4o", "fallback": "gpt-4o-mini", "costThreshold": 0.1}})");
}

}  // namespace tarnwick::testing
