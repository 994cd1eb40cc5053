// The AI models and channels pages in the real window: a provider added from
// a preset answers the connection test through the real `openclaw agent
// --local` and our stand-in model server, an edit keeps the prices only the
// file holds, and channel settings typed into the page land in openclaw.json in
// the types OpenClaw reads (a token typed before the enable switch included),
// while "部署并重启" restarts a real gateway.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <regex>

#include "config/document.h"
#include "platform/ports.h"
#include "port/gateway_home.h"
#include "support/invoke.h"
#include "support/model_server.h"
#include "support/openclaw_validate.h"
#include "support/scratch.h"
#include "window/harness.h"
#include "window/openclaw_suite.h"
#include "window/page_steps.h"
#include "window/port_lock.h"
#include "window/seeded_home.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A picture of the window: the web view takes it at its next paint, so the
// page keeps painting (an opacity that flickers by a hair) for a few seconds.
void picture(WindowSession& s, const std::string& file) {
  s.execute(R"JS(
    const root = document.documentElement;
    const end = performance.now() + 5000;
    const step = () => {
      root.style.opacity = root.style.opacity === "0.999" ? "0.998" : "0.999";
      if (performance.now() < end) requestAnimationFrame(step); else root.style.opacity = "";
    };
    requestAnimationFrame(step);
  )JS");
  s.save_screenshot(file);
}

Json toasts(WindowSession& s) {
  return s.execute(
      "return [...document.querySelectorAll('[role=status][data-toast-type]')]"
      ".map(t => t.dataset.toastType + ':' + t.textContent)");
}

class ModelsAndChannels : public OpenClawWindowTest {
 protected:
  static void SetUpTestSuite() {
    peers = find_peers();
    if (!peers) return;
    server = std::make_unique<ModelServer>();
    server->reply("OK");
    // OpenClaw where a per-user npm install puts it, Node.js in ~/.local/bin;
    // a local gateway that stays on the loopback address, and a Telegram bot
    // whose requests go to a closed loopback port.
    const auto prepare = [&](const fs::path& home) {
      link_openclaw(home, *peers);
      write_text(home / ".openclaw/openclaw.json", Json{{"gateway", {{"mode", "local"}, {"bind", "loopback"}}},
                                                        {"discovery", {{"mdns", {{"mode", "off"}}}}},
                                                        {"update", {{"checkOnStart", false}}},
                                                        {"channels", {{"telegram", {{"proxy", "http://127.0.0.1:9"}}}}}}
                                                       .dump(2));
      write_text(home / ".openclaw/env", "export OPENCLAW_TELEGRAM_USERID=\"42\"\n");
    };
    s = std::make_unique<WindowSession>("models-channels", std::vector<std::string>{"PATH=" + peers->path_value()},
                                        prepare);
    // The splash waits for OpenClaw's own version checks, slow on a busy machine.
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=frame]')", 90s));
  }
  static void TearDownTestSuite() {
    if (s) end_processes_with_home(s->home());
    s.reset();
    server.reset();
  }
  static fs::path config_file() { return s->home() / ".openclaw/openclaw.json"; }
  static config::Document document() { return config::Document::parse(read_text(config_file())); }

  static inline std::unique_ptr<WindowSession> s;
  static inline std::unique_ptr<ModelServer> server;
};

TEST_F(ModelsAndChannels, AProviderFromAPresetAnswersTheTestAndKeepsItsPricesThroughAnEdit) {
  ASSERT_TRUE(open_page(*s, "ai"));
  click(*s, "[data-testid=add-provider]");
  click(*s, "[role=dialog] [data-preset=openai]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog] input[name=baseUrl]')", 5s));
  EXPECT_EQ(s->execute("return document.querySelector('[role=dialog] input[name=providerName]').value"), "openai");
  type_into(*s, "[role=dialog] input[name=baseUrl]", server->base_url(), true);
  type_into(*s, "[role=dialog] input[name=apiKey]", ModelServer::k_api_key);
  click(*s, "[role=dialog] [data-model=gpt-4o-mini]");

  // An address that is not the preset's asks to confirm the name first.
  click(*s, "[data-testid=provider-save]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=provider-name-warning]')", 5s));
  EXPECT_EQ(text_of(*s, "[data-testid=provider-name-warning]"), "请确认配置名称");
  EXPECT_FALSE(document().contains("models"));
  click(*s, "[data-testid=provider-save-anyway]");
  ASSERT_TRUE(
      s->wait_for("return !document.querySelector('[role=dialog]') && "
                  "!!document.querySelector('[data-provider=openai]')",
                  10s))
      << s->execute("return document.body.innerText").dump();

  const auto saved = document()["models"]["providers"]["openai"];
  EXPECT_EQ(saved["baseUrl"], server->base_url());
  EXPECT_EQ(saved["apiKey"], ModelServer::k_api_key);
  ASSERT_EQ(saved["models"].size(), 2u) << saved.dump(2);
  EXPECT_EQ(saved["models"][0]["id"], "gpt-4o");

  // The card shows the key masked, never as typed.
  click(*s, "[data-provider=openai] > button");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-provider=openai] [data-testid=masked-key]')", 5s));
  EXPECT_EQ(text_of(*s, "[data-provider=openai] [data-testid=masked-key]"), "sk-t...test");
  EXPECT_EQ(s->execute("return document.body.innerText.includes(arguments[0])", Json::array({ModelServer::k_api_key})),
            false);

  click(*s, "[data-provider=openai] [data-set-primary='openai/gpt-4o-mini']");
  ASSERT_TRUE(
      s->wait_for("return document.querySelector('[data-testid=primary-model]').textContent"
                  ".startsWith('openai/gpt-4o-mini')",
                  10s));
  EXPECT_EQ(document()["agents"]["defaults"]["model"]["primary"], "openai/gpt-4o-mini");

  // The connection test runs the real agent against our server.
  const auto asked_before = server->completions().size();
  click(*s, "[data-testid=ai-test]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=ai-test-result]')", 180s));
  const std::string result = text_of(*s, "[data-testid=ai-test-result]");
  EXPECT_TRUE(std::regex_search(result, std::regex("测试成功响应耗时 \\d+ms • 模型: openai/gpt-4o-mini"))) << result;
  const auto asked = server->completions();
  ASSERT_GT(asked.size(), asked_before);
  EXPECT_EQ(asked.back().json()["model"], "gpt-4o-mini");
  EXPECT_EQ(asked.back().headers.at("authorization"), std::string("Bearer ") + ModelServer::k_api_key);
  picture(*s, "ai-models.png");

  // Prices, reasoning and input kinds that only the file holds survive an
  // edit in the dialog, and so does the stored key.
  auto doc = document();
  auto& stored = doc["models"]["providers"]["openai"]["models"][0];
  stored["cost"] = {{"input", 2.5}, {"output", 10}, {"cacheRead", 1.25}, {"cacheWrite", 0}};
  stored["reasoning"] = true;
  stored["input"] = Json::array({"text"});
  const Json priced = stored;
  write_text(config_file(), doc.dump(2));
  ASSERT_TRUE(open_page(*s, "channels"));
  ASSERT_TRUE(open_page(*s, "ai"));
  click(*s, "[data-provider=openai] > button");
  click(*s, "[data-edit-provider=openai]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog] input[name=baseUrl]')", 5s));
  EXPECT_EQ(s->execute("return document.querySelector('[role=dialog] input[name=baseUrl]').value"), server->base_url());
  click(*s, "[data-testid=provider-save]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=provider-save-anyway]')", 5s));
  click(*s, "[data-testid=provider-save-anyway]");
  ASSERT_TRUE(s->wait_for("return !document.querySelector('[role=dialog]')", 10s));
  const auto edited = document()["models"]["providers"]["openai"];
  EXPECT_EQ(edited["models"][0], priced) << edited.dump(2);
  EXPECT_EQ(edited["apiKey"], ModelServer::k_api_key);
  EXPECT_EQ(document()["agents"]["defaults"]["model"]["primary"], "openai/gpt-4o-mini");
}

// The same window, on its own for the case that restarts the gateway on port 18789.
class ModelsAndChannelsOnPort18789 : public ModelsAndChannels {};

TEST_F(ModelsAndChannelsOnPort18789, ChannelSettingsLandInOpenClawsTypesAndTheGatewayRestarts) {
  WindowPortLock lock;
  ASSERT_FALSE(platform::connect_loopback(18789, 200ms).has_value()) << "port 18789 is taken";
  // HOME and PATH of this process (the window's program has its own).
  EnvFor own_home("HOME", s->home().string());
  EnvFor own_path("PATH", (s->home() / ".npm-global/bin").string() + ":" + peers->path_value());
  const auto saved = [&](const char* id, const char* key) {
    const auto doc = document();
    const auto* v = doc.contains("channels") && doc["channels"].contains(id) && doc["channels"][id].contains(key)
                        ? &doc["channels"][id][key]
                        : nullptr;
    return v != nullptr ? Json(*v) : Json();
  };
  const auto toast_shown = [&](const std::string& text) {
    EXPECT_TRUE(
        s->wait_for("return [...document.querySelectorAll('[role=status][data-toast-type]')]"
                    ".some(t => (t.dataset.toastType + ':' + t.textContent) === " +
                        Json(text).dump() + ")",
                    10s))
        << "no toast " << text << " among " << toasts(*s).dump();
  };
  // The save writes the file, then restarts the gateway: the button spins
  // until it is up again, and no failure follows.
  const auto save_and_wait = [&](const char* id, const char* key) {
    click(*s, "[data-testid=channel-save]");
    EXPECT_TRUE(eventually([&] { return !saved(id, key).is_null(); }, 10s)) << read_text(config_file());
    toast_shown("success:设置已成功保存");
    EXPECT_TRUE(s->wait_for("return !document.querySelector('[data-testid=channel-save]').disabled", 150s));
    EXPECT_EQ(toasts(*s).dump().find("error:"), std::string::npos) << toasts(*s).dump();
    EXPECT_TRUE(platform::connect_loopback(18789, 500ms).has_value()) << "the gateway is not up";
  };

  ASSERT_TRUE(open_page(*s, "channels"));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-channel=telegram].bg-orange-50')", 5s));
  click(*s, "[data-tab=settings]");
  type_into(*s, "#channel-field-botToken", "123456:tarnwick-window");
  // Telegram holds settings without a flag, which OpenClaw reads as on. The
  // switch turns it off and on again, each time storing the flag at once and
  // reading the list again; the token typed before it stays in its field
  // until the deploy below saves it.
  for (const bool on : {false, true}) {
    click(*s, "input[role=switch][aria-label='运行状态']");
    toast_shown(on ? "success:运行状态启用" : "success:运行状态禁用");
    EXPECT_TRUE(eventually([&] { return saved("telegram", "enabled") == Json(on); }, 10s)) << read_text(config_file());
    EXPECT_TRUE(saved("telegram", "botToken").is_null()) << "the switch stores the stored settings, not the form";
    EXPECT_EQ(s->execute("return document.querySelector('#channel-field-botToken').value"), "123456:tarnwick-window");
  }
  click(*s, "[data-tab=security]");
  choose_option(*s, "#channel-field-dmPolicy", "allowlist");
  choose_option(*s, "#channel-field-groupPolicy", "allowlist");
  type_into(*s, "#channel-field-allowFrom", "1, 2");
  save_and_wait("telegram", "allowFrom");
  // What the page sent, and the key it never showed, beside what OpenClaw
  // itself adds when the gateway starts.
  const Json sent = Json::parse(R"({"enabled":true,"proxy":"http://127.0.0.1:9","botToken":"123456:tarnwick-window",
                                    "dmPolicy":"allowlist","groupPolicy":"allowlist","allowFrom":["1","2"]})");
  for (const auto& [key, value] : sent.items()) EXPECT_EQ(saved("telegram", key.c_str()), value) << key;
  EXPECT_FALSE(document()["channels"]["telegram"].contains("userId")) << "the test target belongs in the env file";

  // The test probes the channel through the running gateway: its requests go
  // to a closed proxy, so the probe fails, nothing is sent, and the result
  // gives the probe's reason.
  click(*s, "[data-tab=overview]");
  click(*s, "[data-testid=channel-test]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=channel-test-result]')", 120s));
  EXPECT_EQ(text_of(*s, "[data-testid=channel-test-result]"),
            "连通性测试：失败telegram 未连接原因：telegram 探测失败: fetch failed×");

  click(*s, "[data-channel=whatsapp]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-channel=whatsapp].bg-orange-50')", 5s));
  click(*s, "[data-tab=settings]");
  type_into(*s, "#channel-field-textChunkLimit", "5000");
  save_and_wait("whatsapp", "textChunkLimit");
  EXPECT_EQ(saved("whatsapp", "textChunkLimit"), Json(5000));
  EXPECT_TRUE(saved("whatsapp", "textChunkLimit").is_number_integer());
  picture(*s, "channels.png");

  const auto verdict = validate_files({config_file()});
  ASSERT_EQ(verdict.size(), 1u);
  EXPECT_TRUE(verdict[0].valid) << read_text(config_file()) << "\n" << verdict[0].output;
  AppDispatcher app;
  EXPECT_TRUE(app("stop_service").has_value());
}

}  // namespace
}  // namespace tarnwick::testing
