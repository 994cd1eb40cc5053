// The configuration commands on openclaw.json in a scratch home; every document
// they write is then checked by the real OpenClaw's validator.
#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "config/config_commands.h"
#include "config/document.h"
#include "platform/process.h"
#include "support/invoke.h"
#include "support/openclaw_validate.h"
#include "support/scratch.h"

namespace tarnwick {

using dispatch::CommandReply;
using dispatch::CommandTable;
using dispatch::Dispatcher;

namespace {

namespace fs = std::filesystem;
using config::Document;
using testing::read_text;
using testing::ScratchHome;
using testing::validate_files;
using testing::write_text;

// What varies from run to run: the save time and a new gateway token.
Document normalised(Document doc) {
  // Matches a UTC save time written as date, a T, then hours, minutes and seconds, with an
  // optional fraction of exactly 3, 6 or 9 digits and a literal +00:00 offset. regex_match needs
  // the whole string to fit, so a stamp in any other form is left as written, and the comparison
  // below then fails where it can be seen.
  static const std::regex k_time(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  // A token is treated as newly made only when it is exactly 48 lowercase hex characters. A stored
  // token such as keep-me therefore stays as it is and is compared literally against the row's
  // expected document.
  static const std::regex k_token("[0-9a-f]{48}");
  // pointer_get hands back a mutable pointer into this copy, so the assignment rewrites doc
  // itself. A missing member, or a member that is not a string, leaves the document unchanged.
  if (auto* t = config::pointer_get(doc, "/meta/lastTouchedAt");
      t != nullptr && t->is_string() && std::regex_match(t->get<std::string>(), k_time)) {
    *t = "NOW";
  }
  // Only the value at /gateway/auth/token is replaced. A 48-hex string stored anywhere else in the
  // document is still compared exactly.
  if (auto* t = config::pointer_get(doc, "/gateway/auth/token");
      t != nullptr && t->is_string() && std::regex_match(t->get<std::string>(), k_token)) {
    *t = "NEW-TOKEN";
  }
  // doc was taken by value, so the caller's parsed document is untouched and can still go through
  // the serialisation round trip after this comparison.
  return doc;
}

// Each test gets a fresh scratch home and a dispatcher built only from the configuration command
// table. Commands are reached by name through that dispatcher and act on the openclaw.json in the
// agent home.
class ConfigCommands : public ::testing::Test {
 protected:
  // Static because it is called from m_dispatcher's default member initialiser, before the
  // fixture's constructor body runs.
  static CommandTable config_table() {
    CommandTable t;
    config::register_config_commands(t);
    return t;
  }
  // Blocks until the dispatcher replies, so every check that follows sees the file as the command
  // left it.
  CommandReply call(const std::string& name, const Json& args) {
    return testing::invoke_sync(m_dispatcher, name, args);
  }
  // This path is the document every command reads and writes. Tests write it directly to set up a
  // starting state and read it afterwards to check the result.
  fs::path config_file() const { return m_home.agent_home() / "openclaw.json"; }

  // Members are initialised in declaration order: the home comes first and m_sink exists before
  // m_dispatcher is built with it. Moving m_dispatcher above m_sink would hand it a sink that is
  // not yet constructed.
  ScratchHome m_home;
  testing::NullSink m_sink;
  Dispatcher m_dispatcher{config_table(), m_sink, 2};
};

// Builds the argument object for save_provider. Because the base URL and API type have defaults,
// most rows only need a name and a models array.
Json provider(std::string name, Json models, Json key = nullptr, std::string api_type = "openai-completions",
              std::string base_url = "https://api.example.com/v1") {
  Json args = {{"providerName", std::move(name)},
               {"baseUrl", std::move(base_url)},
               {"apiType", std::move(api_type)},
               {"models", std::move(models)}};
  // apiKey is sent only when key is not JSON null. A call without a key tests that the stored key
  // survives, while an empty string "" is still sent and tests that an empty key also keeps the
  // stored one.
  if (!key.is_null()) args["apiKey"] = std::move(key);
  return args;
}

// One row of the table: an optional starting file, a command with its arguments, and the reply and
// resulting file it must give.
struct Case {
  std::string name;
  std::optional<std::string> before;  // the file's text; none: no file
  std::string command;
  Json args;
  std::optional<std::string> after;  // the document afterwards; none: the file is left byte for byte
  std::string answer;                // the reply (as JSON) or, for a failure, the start of the error text
  // Selects how answer is checked. A successful answer that starts with re: is matched instead as
  // a regex over the dumped reply.
  bool fails = false;
  std::optional<std::string> import_source;  // written to import.json, whose path becomes `path`
};

// A stored provider that carries members no save_provider argument sets: auth, headers, compat,
// injectNumCtxForOpenAICompat, per-model headers and full prices. The merge rows expect these
// kept, while the sent fields, such as baseUrl and the model names, replace the stored ones.
constexpr const char* k_stored_provider = R"({
  "agents": {"defaults": {"models": {"p/m": {"alias": "fast"}, "p/old": {}}}},
  "models": {"providers": {"p": {
    "api": "openai-responses", "auth": "api-key", "headers": {"X-Team": "t1"}, "apiKey": "sk-old",
    "baseUrl": "https://old.example/v1", "injectNumCtxForOpenAICompat": true,
    "models": [{"id": "m", "name": "Old", "api": "openai-responses", "headers": {"X-Model": "h"},
                "compat": {"supportsTools": true}, "contextWindow": 1000, "input": ["text", "image"],
                "cost": {"cacheRead": 0.5, "cacheWrite": 0.25, "input": 1, "output": 2}},
               {"id": "old", "name": "Old 2"}]}}}
})";

// The function-local static builds the table once, on first use. Rows run in their listed order
// inside one test, but each row starts from its own before text.
const std::vector<Case>& cases() {
  // Worked merge: stored model m has cost input 1 and output 2; sending cost input 3 gives input
  // 3.0 with output 2 and cache prices kept. New model n, with empty api and input, comes out as
  // openai-completions with ["text"] and zero prices. The array form
  // ["m","M",api,["image"],64,32,false,[1,2,3,4]] maps by position to id, name, api, input,
  // contextWindow, maxTokens, reasoning and the input, output, cacheRead and cacheWrite prices.
  static const std::vector<Case> k_cases = {
      // The document and its replacement.
      {"get_config without a file", std::nullopt, "get_config", Json::object(), std::nullopt, "{}"},
      {"get_config sorts every object", R"({"b": {"y": 1, "x": [ {"d": 1, "c": 2} ]}, "a": 0})", "get_config",
       Json::object(), std::nullopt, R"({"a":0,"b":{"x":[{"c":2,"d":1}],"y":1}})"},
      {"save_config replaces the whole document", R"({"meta": {"lastTouchedVersion": "1"}})", "save_config",
       Json::parse(
           R"({"config": {"gateway": {"port": 18789, "mode": "local"}, "agents": {"defaults": {"workspace": "/w"}}}})"),
       R"({"agents": {"defaults": {"workspace": "/w"}}, "gateway": {"mode": "local", "port": 18789}})",
       R"("配置已保存")"},
      {"save_config refuses null", "{\"a\": 1}", "save_config", Json::parse(R"({"config": null})"), std::nullopt,
       "保存配置失败: 配置的根是 null，不是 JSON 对象", true},
      {"save_config refuses a list", std::nullopt, "save_config", Json::parse(R"({"config": [1]})"), std::nullopt,
       "保存配置失败: 配置的根是 array，不是 JSON 对象", true},
      {"save_config refuses a document nested 10,000 deep",
       "{\"a\": 1}",
       "save_config",
       {{"config", Json::parse(std::string(10000, '[') + std::string(10000, ']'))}},
       std::nullopt,
       "保存配置失败: 配置嵌套超过 256 层",
       true},
      {"import_config refuses a file nested 10,000 deep", "{\"a\": 1}", "import_config", Json::object(), std::nullopt,
       "导入内容不是有效的 JSON: parse error at line 1, column 257: nesting deeper than 256", true,
       std::string(10000, '{')},
      {"import_config refuses two values", "{\"a\": 1}", "import_config", Json::object(), std::nullopt,
       "导入内容不是有效的 JSON: parse error at line 1, column 4", true, "{} []"},
      {"import_config refuses a list", "{\"a\": 1}", "import_config", Json::object(), std::nullopt,
       "导入内容不是有效的配置: 配置的根是 array，不是 JSON 对象", true, "[]"},
      {"import_config refuses null", "{\"a\": 1}", "import_config", Json::object(), std::nullopt,
       "导入内容不是有效的配置: 配置的根是 null，不是 JSON 对象", true, "null"},
      {"import_config of text that is not JSON", "{\"a\": 1}", "import_config", Json::object(), std::nullopt,
       "导入内容不是有效的 JSON: parse error at line 1, column 2", true, "{x}"},
      {"import_config of a file with a byte-order mark", "{\"a\": 1}", "import_config", Json::object(), std::nullopt,
       "导入内容不是有效的 JSON: parse error at line 1, column 1", true, "\xEF\xBB\xBF{}"},
      {"import_config of a missing file", "{\"a\": 1}", "import_config",
       Json::parse(R"({"path": "/nonexistent/tarnwick/import.json"})"), std::nullopt, "导入源文件不存在", true},
      {"import_config without a path", "{\"a\": 1}", "import_config", Json::object(), std::nullopt,
       "invalid args `path` for command `import_config`: command import_config missing required key path", true},
      {"export_config without a document", std::nullopt, "export_config",
       Json::parse(R"({"path": "/tmp/tarnwick-never-written.json"})"), std::nullopt, "当前配置文件不存在", true},

      // Providers and models.
      {"save_provider on an empty document", std::nullopt, "save_provider",
       provider("p", Json::parse(R"([{"id": "m", "name": "M"}])"), "sk-new"), R"({
         "agents": {"defaults": {"models": {"p/m": {}}}}, "meta": {"lastTouchedAt": "NOW"},
         "models": {"providers": {"p": {"apiKey": "sk-new", "baseUrl": "https://api.example.com/v1", "models": [
           {"api": "openai-completions", "cost": {"cacheRead": 0, "cacheWrite": 0, "input": 0, "output": 0},
            "id": "m", "input": ["text"], "name": "M"}]}}}})",
       R"("Provider p 已保存")"},
      {"save_provider merges into the stored entry and keeps the key and prices not sent", k_stored_provider,
       "save_provider",
       provider("p", Json::parse(R"([{"id": "m", "name": "New", "cost": {"input": 3}}, {"id": "n", "name": "N",
                                      "api": "", "input": [], "contextWindow": 200000, "maxTokens": 8192,
                                      "reasoning": true}])"),
                ""),
       R"({
         "agents": {"defaults": {"models": {"p/m": {"alias": "fast"}, "p/n": {}, "p/old": {}}}},
         "meta": {"lastTouchedAt": "NOW"},
         "models": {"providers": {"p": {
           "api": "openai-responses", "auth": "api-key", "headers": {"X-Team": "t1"}, "apiKey": "sk-old",
           "baseUrl": "https://api.example.com/v1", "injectNumCtxForOpenAICompat": true,
           "models": [{"id": "m", "name": "New", "api": "openai-completions", "headers": {"X-Model": "h"},
                       "compat": {"supportsTools": true}, "contextWindow": 1000, "input": ["text", "image"],
                       "cost": {"cacheRead": 0.5, "cacheWrite": 0.25, "input": 3.0, "output": 2}},
                      {"id": "n", "name": "N", "api": "openai-completions", "input": ["text"],
                       "contextWindow": 200000, "maxTokens": 8192, "reasoning": true,
                       "cost": {"cacheRead": 0, "cacheWrite": 0, "input": 0, "output": 0}}]}}}})",
       R"("Provider p 已保存")"},
      {"save_provider with a new key replaces the stored one", k_stored_provider, "save_provider",
       provider("p", Json::parse(R"([["m", "M", "anthropic-messages", ["image"], 64, 32, false, [1, 2, 3, 4]]])"),
                "sk-other", "anthropic-messages"),
       R"({
         "agents": {"defaults": {"models": {"p/m": {"alias": "fast"}, "p/old": {}}}},
         "meta": {"lastTouchedAt": "NOW"},
         "models": {"providers": {"p": {
           "api": "openai-responses", "auth": "api-key", "headers": {"X-Team": "t1"}, "apiKey": "sk-other",
           "baseUrl": "https://api.example.com/v1", "injectNumCtxForOpenAICompat": true,
           "models": [{"id": "m", "name": "M", "api": "anthropic-messages", "headers": {"X-Model": "h"},
                       "compat": {"supportsTools": true}, "contextWindow": 64, "maxTokens": 32, "reasoning": false,
                       "input": ["image"], "cost": {"input": 1.0, "output": 2.0, "cacheRead": 3.0, "cacheWrite": 4.0}}]}}}})",
       R"("Provider p 已保存")"},
      {"save_provider keeps a key given as an env reference",
       R"({"models": {"providers": {"p": {"apiKey": {"source": "env", "provider": "default", "id": "P_KEY"},
          "baseUrl": "https://p", "models": []}}}})",
       "save_provider", provider("p", Json::array()), R"({
         "agents": {"defaults": {"models": {}}}, "meta": {"lastTouchedAt": "NOW"},
         "models": {"providers": {"p": {"apiKey": {"source": "env", "provider": "default", "id": "P_KEY"},
           "baseUrl": "https://api.example.com/v1", "models": []}}}})",
       R"("Provider p 已保存")"},
      {"save_provider refuses an API type OpenClaw does not know", k_stored_provider, "save_provider",
       provider("p", Json::parse(R"([{"id": "m", "name": "M"}])"), nullptr, "openai"), std::nullopt,
       "保存 Provider 失败: 模型 m 的 API 类型 \"openai\" 不是 OpenClaw 支持的类型", true},
      {"save_provider refuses an empty model name", std::nullopt, "save_provider",
       provider("p", Json::parse(R"([{"id": "m", "name": ""}])")), std::nullopt,
       "保存 Provider 失败: 模型 m 的名称不能为空", true},
      {"save_provider refuses an empty base address", std::nullopt, "save_provider",
       provider("p", Json::array(), nullptr, "openai-completions", ""), std::nullopt,
       "保存 Provider 失败: Base URL 不能为空", true},
      {"save_provider refuses an input kind OpenClaw does not know", std::nullopt, "save_provider",
       provider("p", Json::parse(R"([{"id": "m", "name": "M", "input": ["audio"]}])")), std::nullopt,
       "保存 Provider 失败: 模型 m 的输入类型 \"audio\"", true},
      {"save_provider refuses a context window of 0", std::nullopt, "save_provider",
       provider("p", Json::parse(R"([{"id": "m", "name": "M", "contextWindow": 0}])")), std::nullopt,
       "保存 Provider 失败: 模型 m 的 contextWindow 必须大于 0", true},
      {"save_provider with a model without name", "{}", "save_provider", provider("p", Json::parse(R"([{"id": "m"}])")),
       std::nullopt, "invalid args `models` for command `save_provider`: missing field `name`", true},
      {"save_provider with a cost given as text", "{}", "save_provider",
       provider("p", Json::parse(R"([{"id": "m", "name": "M", "cost": {"input": "3"}}])")), std::nullopt,
       "invalid args `models` for command `save_provider`: invalid type: string \"3\", expected f64", true},
      {"save_provider with models holding a string", R"({"models": "none"})", "save_provider",
       provider("p", Json::array()), std::nullopt, "修改配置失败: models 是 string，不是对象", true},
      {"save_provider on a root that is a list", "[1]", "save_provider", provider("p", Json::array()), std::nullopt,
       "修改配置失败: 配置文档的根是 array，不是对象", true},
      {"delete_provider removes its entry, registrations and primary model", R"({
         "agents": {"defaults": {"model": {"primary": "p/m", "fallbacks": ["q/m"]},
           "models": {"p/m": {}, "p/x/y": {}, "pq/m": {}, "P/m": {}}}},
         "models": {"providers": {"p": {"baseUrl": "https://p", "models": []}, "pq": {"baseUrl": "https://q", "models": []}}}})",
       "delete_provider", Json::parse(R"({"providerName": "p"})"), R"({
         "agents": {"defaults": {"model": {"fallbacks": ["q/m"]}, "models": {"pq/m": {}, "P/m": {}}}},
         "models": {"providers": {"pq": {"baseUrl": "https://q", "models": []}}}})",
       R"("Provider p 已删除")"},
      {"delete_provider keeps another primary model",
       R"({"agents": {"defaults": {"model": {"primary": "q/m"}, "models": {"p/m": {}}}}})", "delete_provider",
       Json::parse(R"({"providerName": "p"})"),
       R"({"agents": {"defaults": {"model": {"primary": "q/m"}, "models": {}}}})", R"("Provider p 已删除")"},
      {"delete_provider removes a primary model written as text", R"({"agents": {"defaults": {"model": "p/m"}}})",
       "delete_provider", Json::parse(R"({"providerName": "p"})"), R"({"agents": {"defaults": {}}})",
       R"("Provider p 已删除")"},
      {"delete_provider of a missing provider says so and writes nothing", R"({"meta": {}, "agents": {}})",
       "delete_provider", Json::parse(R"({"providerName": "none"})"), std::nullopt,
       "删除 Provider 失败: Provider none 不存在", true},
      {"set_primary_model without a document", std::nullopt, "set_primary_model",
       Json::parse(R"({"modelId": "anything/at-all"})"),
       R"({"agents": {"defaults": {"model": {"primary": "anything/at-all"}}}})", R"("主模型已设置为 anything/at-all")"},
      {"set_primary_model over a primary model written as text", R"({"agents": {"defaults": {"model": "p/m"}}})",
       "set_primary_model", Json::parse(R"({"modelId": "q/n"})"),
       R"({"agents": {"defaults": {"model": {"primary": "q/n"}}}})", R"("主模型已设置为 q/n")"},
      {"set_primary_model when the model member is a number", R"({"agents": {"defaults": {"model": 5}}})",
       "set_primary_model", Json::parse(R"({"modelId": "q/n"})"), std::nullopt,
       "修改配置失败: agents.defaults.model 是 number，不是对象", true},
      {"add_available_model keeps a registration's settings",
       R"({"agents": {"defaults": {"models": {"a/b": {"alias": "x"}}}}})", "add_available_model",
       Json::parse(R"({"modelId": "a/b"})"), R"({"agents": {"defaults": {"models": {"a/b": {"alias": "x"}}}}})",
       R"("模型 a/b 已添加")"},
      {"add_available_model takes the id as one key", "{}", "add_available_model",
       Json::parse(R"({"modelId": "x.y/z"})"), R"({"agents": {"defaults": {"models": {"x.y/z": {}}}}})",
       R"("模型 x.y/z 已添加")"},
      {"remove_available_model of the primary model", R"({"agents": {"defaults": {"model": {"primary": "p/m"},
         "models": {"p/m": {}, "p/n": {}}}}})",
       "remove_available_model", Json::parse(R"({"modelId": "p/m"})"),
       R"({"agents": {"defaults": {"model": {"primary": "p/m"}, "models": {"p/n": {}}}}})", R"("模型 p/m 已移除")"},

      // The gateway token and the dashboard address.
      {"get_or_create_gateway_token without a document", std::nullopt, "get_or_create_gateway_token", Json::object(),
       R"({"gateway": {"auth": {"mode": "token", "token": "NEW-TOKEN"}, "mode": "local"}})", "re:\"[0-9a-f]{48}\""},
      {"get_or_create_gateway_token answers the stored token", R"({"gateway": {"auth": {"token": "keep-me"}}})",
       "get_or_create_gateway_token", Json::object(), std::nullopt, R"("keep-me")"},
      {"get_or_create_gateway_token replaces an empty token", R"({"gateway": {"port": 18789, "auth": {
         "token": "", "mode": "password", "password": "pw"}, "mode": "remote"}})",
       "get_or_create_gateway_token", Json::object(),
       R"({"gateway": {"port": 18789, "auth": {"token": "NEW-TOKEN", "mode": "token", "password": "pw"}, "mode": "local"}})",
       "re:\"[0-9a-f]{48}\""},
      {"get_or_create_gateway_token when auth is text", R"({"gateway": {"auth": "token"}})",
       "get_or_create_gateway_token", Json::object(), std::nullopt, "修改配置失败: gateway.auth 是 string，不是对象",
       true},
      {"get_dashboard_url encodes the token", R"({"gateway": {"auth": {"token": "a&b#c d"}}})", "get_dashboard_url",
       Json::object(), std::nullopt, R"("http://localhost:18789?token=a%26b%23c%20d")"},
      {"get_dashboard_url on a damaged document", "{", "get_dashboard_url", Json::object(), std::nullopt,
       "解析配置文件失败: parse error at line 1, column 2", true},
  };
  // Nesting rows: with a 256-level limit, the 10,000-brace import fails at column 257, where the
  // 257th opening brace stands. delete_provider drops p/m and p/x/y but keeps pq/m and P/m, so the
  // match is the exact, case-sensitive name followed by a slash.
  return k_cases;
}

// Every row runs against a fresh file state. Each document a row writes is copied aside, and all
// copies go to OpenClaw's validator in one call at the end.
TEST_F(ConfigCommands, EditsGiveTheDocumentOrTheErrorAndOpenClawAcceptsEveryResult) {
  TARNWICK_REQUIRE_PEERS(peers);
  testing::install_peers(m_home, peers);
  // Copies are kept here under numbered names, because config_file() is deleted and rewritten by
  // the next row.
  const fs::path kept = m_home.path() / "written";
  fs::create_directories(kept);
  std::vector<fs::path> written;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.name);
    // Without this, a row with no before text would run against the previous row's result.
    // fs::remove on a missing file returns false without throwing.
    fs::remove(config_file());
    if (c.before) write_text(config_file(), *c.before);
    Json args = c.args;
    // Import rows write their source text to import.json and put its path into args. The import
    // rows without import_source test a missing file and a missing path argument.
    if (c.import_source) {
      write_text(m_home.path() / "import.json", *c.import_source);
      args["path"] = (m_home.path() / "import.json").string();
    }
    const CommandReply r = call(c.command, args);
    if (c.fails) {
      // The streamed message is evaluated only when the assertion fails, which is when r holds a
      // value, so r-> is valid there.
      ASSERT_FALSE(r.has_value()) << r->dump();
      EXPECT_TRUE(r.error().starts_with(c.answer)) << r.error();
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      // The text after re: must match the whole dump, quotes included. So "[0-9a-f]{48}" wrapped
      // in escaped quotes accepts exactly a JSON string of 48 hex characters.
      if (c.answer.starts_with("re:")) {
        EXPECT_TRUE(std::regex_match(r->dump(), std::regex(c.answer.substr(3)))) << r->dump();
      } else {
        EXPECT_EQ(r->dump(), c.answer);
      }
    }
    // With no after text, the file must be left exactly as found: still absent if there was none,
    // otherwise the same bytes. This covers every failure and the read-only commands such as
    // get_config and get_dashboard_url.
    if (!c.after) {
      ASSERT_EQ(fs::exists(config_file()), c.before.has_value());
      if (c.before) {
        EXPECT_EQ(read_text(config_file()), *c.before);
      }
      // Rows that wrote nothing add no copy, so the validator only sees documents the commands
      // produced.
      continue;
    }
    const std::string text = read_text(config_file());
    // import_config writes the source text unchanged, so its result is compared as raw text. Other
    // commands are compared after parsing and normalising.
    if (c.import_source) {
      EXPECT_EQ(text, *c.after);
    } else {
      const auto doc = config::parse_document(text);
      ASSERT_TRUE(doc.has_value()) << doc.error();
      // Compares parsed documents, so key order and spacing in the table's expected text do not
      // matter, and the NOW and NEW-TOKEN placeholders meet the values normalised replaced.
      EXPECT_EQ(normalised(*doc), Document::parse(*c.after)) << text;
      // The file text must equal a fresh serialisation of its own parse, so any write that is not
      // in the writer's form is caught even when the content is right.
      EXPECT_EQ(config::serialize_document(*doc).value(), text) << "not in the writer's form";
    }
    // Names run 0.json, 1.json and so on, from the count already kept.
    written.push_back(kept / (std::to_string(written.size()) + ".json"));
    fs::copy_file(config_file(), written.back());
  }
  // The form OpenClaw refuses must be caught here, or the check proves nothing.
  written.push_back(kept / "null-primary.json");
  // A control document OpenClaw must refuse, placed last. If the validator accepted it, every
  // valid verdict above would prove nothing.
  write_text(written.back(), R"({"agents": {"defaults": {"model": {"primary": null}}}})");
  // The loop below relies on the verdicts coming back in the same order as written, with the
  // control last.
  const auto verdicts = validate_files(written);
  // i + 1 < size stops before the control. Written this way it also cannot wrap around, as size()
  // - 1 would on an empty result.
  for (std::size_t i = 0; i + 1 < verdicts.size(); ++i) {
    EXPECT_TRUE(verdicts[i].valid) << read_text(verdicts[i].file) << "\n" << verdicts[i].output;
  }
  EXPECT_FALSE(verdicts.back().valid) << verdicts.back().output;
}

// The command validates the file in the agent home, not its configJson argument: the first call
// passes "ignored" and still reports the file on disk as valid. A port given as the string "18789"
// is refused, and the error names gateway.port.
TEST_F(ConfigCommands, ValidateRunsOpenClawsValidatorOnTheAgentHomesDocument) {
  TARNWICK_REQUIRE_PEERS(peers);
  testing::install_peers(m_home, peers);
  write_text(config_file(), R"({"gateway": {"mode": "local"}})");
  const CommandReply ok = call("validate_openclaw_config", Json::parse(R"({"configJson": "ignored"})"));
  ASSERT_TRUE(ok.has_value()) << ok.error();
  EXPECT_NE(ok->get<std::string>().find("Config valid"), std::string::npos) << ok->dump();

  write_text(config_file(), R"({"gateway": {"port": "18789"}})");
  const CommandReply bad = call("validate_openclaw_config", Json::object());
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("配置校验失败: ")) << bad.error();
  EXPECT_NE(bad.error().find("gateway.port"), std::string::npos) << bad.error();
}

// An import is checked by OpenClaw before anything changes; its preview names
// what the current document would lose; the import itself writes the file byte
// for byte and keeps the former document beside it.
TEST_F(ConfigCommands, ImportIsValidatedPreviewedAndKeepsADatedBackup) {
  TARNWICK_REQUIRE_PEERS(peers);
  testing::install_peers(m_home, peers);
  // Holds providers gone and kept plus a telegram channel. incoming keeps only kept and has no
  // channels, so the preview must report gone and telegram as lost and kept as incoming.
  const std::string current = R"({"models": {"providers": {
    "gone": {"baseUrl": "https://gone.example/v1", "models": []},
    "kept": {"baseUrl": "https://kept.example/v1", "models": []}}},
    "channels": {"telegram": {"enabled": false}}})";
  write_text(config_file(), current);
  const fs::path source = m_home.path() / "import.json";
  // Odd spacing and a trailing newline make the byte-for-byte check after the import show that the
  // text was not re-serialised.
  const std::string incoming =
      "{\n    \"gateway\":   {\"mode\": \"local\"},\n \"models\": {\"providers\": {\"kept\": "
      "{\"baseUrl\": \"https://kept.example/v1\", \"models\": []}}}\n}\n";
  write_text(source, incoming);

  // preview true must only report: the file stays identical to current.
  const CommandReply preview = call("import_config", {{"path", source.string()}, {"preview", true}});
  ASSERT_TRUE(preview.has_value()) << preview.error();
  EXPECT_EQ((*preview)["lostProviders"], Json::array({"gone"}));
  EXPECT_EQ((*preview)["lostChannels"], Json::array({"telegram"}));
  EXPECT_EQ((*preview)["incomingProviders"], Json::array({"kept"}));
  EXPECT_EQ(read_text(config_file()), current);

  const CommandReply imported = call("import_config", {{"path", source.string()}});
  ASSERT_TRUE(imported.has_value()) << imported.error();
  EXPECT_EQ(read_text(config_file()), incoming);
  ASSERT_TRUE((*imported)["backup"].is_string()) << imported->dump();
  const fs::path backup = (*imported)["backup"].get<std::string>();
  EXPECT_EQ(backup.parent_path(), config_file().parent_path());
  // The backup name is the file name plus eight date digits, a dash, six time digits and .bak, in
  // the same folder as the document.
  EXPECT_TRUE(std::regex_match(backup.filename().string(), std::regex(R"(openclaw\.json\.\d{8}-\d{6}\.bak)")))
      << backup;
  EXPECT_EQ(read_text(backup), current);
  // Masking with perms::all drops bits outside the permission set, so only owner read and write
  // (0600) may remain.
  EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // A backup already kept within the same second (another import's) is never
  // written over: the next gets a name of its own. Here every second's first
  // name for the next ten minutes is taken.
  std::vector<fs::path> earlier;
  // Pre-creates the plain backup name for every second over the next 600 seconds, built from local
  // time in the same pattern the first backup matched. The next import therefore finds its first
  // choice taken and must add a suffix. Names that already exist, such as the first backup, are
  // skipped and never overwritten here.
  const std::time_t start = std::time(nullptr);
  for (std::time_t t = start; t < start + 600; ++t) {
    std::tm local{};
    ASSERT_NE(::localtime_r(&t, &local), nullptr);
    char name[64];
    // strftime returns 0 when the buffer is too small; the 33-character name fits in 64 bytes.
    ASSERT_GT(std::strftime(name, sizeof name, "openclaw.json.%Y%m%d-%H%M%S.bak", &local), 0U);
    const fs::path p = config_file().parent_path() / name;
    if (fs::exists(p)) continue;
    write_text(p, "an earlier import's backup");
    earlier.push_back(p);
  }
  // Importing current back puts incoming into the new backup, since the backup holds the document
  // being replaced. That backup takes the -2 suffix, and neither the first backup nor the pre-made
  // files change.
  write_text(source, current);
  const CommandReply back = call("import_config", {{"path", source.string()}});
  ASSERT_TRUE(back.has_value()) << back.error();
  const fs::path second = (*back)["backup"].get<std::string>();
  EXPECT_TRUE(std::regex_match(second.filename().string(), std::regex(R"(openclaw\.json\.\d{8}-\d{6}-2\.bak)")))
      << second;
  EXPECT_EQ(read_text(second), incoming);
  EXPECT_EQ(read_text(backup), current);
  for (const auto& p : earlier) EXPECT_EQ(read_text(p), "an earlier import's backup") << p;

  // A document OpenClaw refuses changes nothing and says why.
  write_text(source, R"({"gateway": {"port": "eighteen"}})");
  // A port given as text fails OpenClaw's check. The error starts with the validator's path for
  // the bad member, and the file keeps current, the text the previous import restored.
  const CommandReply refused = call("import_config", {{"path", source.string()}});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with("导入内容不是有效的配置: 配置校验未通过:\ngateway.port: "))
      << refused.error();
  EXPECT_EQ(read_text(config_file()), current);
}

// The settings page's save: one edit of the listed members, the rest kept,
// checked by OpenClaw before it replaces the file.
TEST_F(ConfigCommands, SettingsAreSavedAsOneValidatedEditKeepingOtherMembers) {
  // changes holds 20 dotted paths to members. Each one sets its member, creating missing parents;
  // null removes the member.
  TARNWICK_REQUIRE_PEERS(peers);
  testing::install_peers(m_home, peers);
  write_text(config_file(), R"({"gateway": {"mode": "local"}, "agents": {"defaults": {"workspace": "/w",
    "compaction": {"mode": "default", "reserveTokensFloor": 1000}}}, "tools": {"web": {"search": {"apiKey": "old"}}}})");
  const Json changes = Json::parse(R"({
    "agents.defaults.compaction.mode": "safeguard", "agents.defaults.contextPruning.mode": "cache-ttl",
    "agents.defaults.contextPruning.keepLastAssistants": 4, "agents.defaults.memorySearch.enabled": true,
    "agents.defaults.memorySearch.provider": "ollama", "agents.defaults.userTimezone": "Asia/Tokyo",
    "agents.defaults.timeFormat": "24", "logging.level": "debug", "agents.defaults.subagents.maxSpawnDepth": 2,
    "agents.defaults.subagents.maxChildrenPerAgent": 6, "agents.defaults.subagents.maxConcurrent": 3,
    "tools.sessions_spawn.attachments.enabled": true, "tools.sessions_spawn.attachments.maxTotalBytes": 1048576,
    "browser.enabled": false, "browser.color": "#112233", "tools.profile": "coding",
    "agents.defaults.pdfMaxPages": 20, "agents.defaults.pdfMaxBytesMb": 2.5,
    "agents.defaults.compaction.reserveTokensFloor": null, "tools.web.search.apiKey": null})");
  // Worked example: reserveTokensFloor is null, so compaction shrinks to {"mode":"safeguard"};
  // apiKey is null, so search stays as an empty object rather than being removed; gateway and
  // workspace, which were not listed, are kept.
  const CommandReply saved = call("save_agent_settings", {{"changes", changes}});
  ASSERT_TRUE(saved.has_value()) << saved.error();
  // All 20 keys are reported as changed, including the two removals.
  EXPECT_EQ((*saved)["changed"].size(), changes.size());
  const auto doc = config::parse_document(read_text(config_file())).value();
  EXPECT_EQ(doc["gateway"], Json::parse(R"({"mode": "local"})"));
  EXPECT_EQ(doc["agents"]["defaults"]["workspace"], "/w");
  EXPECT_EQ(doc["agents"]["defaults"]["compaction"], Json::parse(R"({"mode": "safeguard"})"));
  // The fractional value 2.5 is stored as a number, not rounded.
  EXPECT_EQ(doc["agents"]["defaults"]["pdfMaxBytesMb"], 2.5);
  EXPECT_EQ(doc["tools"]["web"]["search"], Json::object());
  EXPECT_EQ(doc["tools"]["sessions_spawn"]["attachments"]["maxTotalBytes"], 1048576);
  // The saved document must pass OpenClaw's validator as it stands in the file.
  const auto verdicts = validate_files({config_file()});
  EXPECT_TRUE(verdicts.front().valid) << verdicts.front().output;

  // Refused by OpenClaw (a depth above 5) or by the list (a member the page
  // does not edit): the file stays byte for byte.
  const std::string before = read_text(config_file());
  // Depth 9 passes the list of allowed members but fails OpenClaw's check, so the error carries
  // the validator's line for that path.
  const CommandReply deep =
      call("save_agent_settings", {{"changes", {{"agents.defaults.subagents.maxSpawnDepth", 9}}}});
  ASSERT_FALSE(deep.has_value());
  EXPECT_TRUE(deep.error().starts_with("保存设置失败: 配置校验未通过:\nagents.defaults.subagents.maxSpawnDepth: "))
      << deep.error();
  // gateway.port is not on the page's list, so it is refused by name without reaching the
  // validator.
  const CommandReply port = call("save_agent_settings", {{"changes", {{"gateway.port", 1}}}});
  ASSERT_FALSE(port.has_value());
  EXPECT_EQ(port.error(), "保存设置失败: 不能修改的设置项: gateway.port");
  EXPECT_EQ(read_text(config_file()), before);
  // No file whose name contains candidate may remain in the agent home after the refused saves.
  for (const auto& entry : fs::directory_iterator(m_home.agent_home())) {
    EXPECT_EQ(entry.path().filename().string().find("candidate"), std::string::npos) << "left behind: " << entry.path();
  }
}

// Key order, spacing and the trailing newline survive because the file is copied, not
// re-serialised. The parent folders do not exist yet and must be created; the reply is JSON null
// and the copy is owner read and write only.
TEST_F(ConfigCommands, ExportCopiesTheFileAsItIsIntoNewFolders) {
  const std::string text = "{\"b\":1,   \"a\":2}\n";
  write_text(config_file(), text);
  const fs::path target = m_home.path() / "new" / "folder" / "backup.json";
  const CommandReply r = call("export_config", {{"path", target.string()}});
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(*r, Json());
  EXPECT_EQ(read_text(target), text);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ConfigCommands, EnvValuesAreSavedAndReadBack) {
  // A key that was never saved reads back as JSON null rather than an error.
  EXPECT_EQ(*call("get_env_value", {{"key", "OPENCLAW_TELEGRAM_USERID"}}), Json());
  ASSERT_EQ(*call("save_env_value", {{"key", "OPENCLAW_TELEGRAM_USERID"}, {"value", "12 \"34\""}}),
            Json("环境变量已保存"));
  ASSERT_EQ(*call("save_env_value", {{"key", "OTHER"}, {"value", "x"}}), Json("环境变量已保存"));
  EXPECT_EQ(*call("get_env_value", {{"key", "OPENCLAW_TELEGRAM_USERID"}}), Json("12 \"34"));
  // The env file holds one export KEY="value" line per key in save order, with no newline after
  // the last line.
  EXPECT_EQ(read_text(m_home.agent_home() / "env"),
            "export OPENCLAW_TELEGRAM_USERID=\"12 \"34\"\"\nexport OTHER=\"x\"");
  // A value containing a newline is refused, with an error that starts with the command's failure
  // prefix.
  const CommandReply bad = call("save_env_value", {{"key", "K"}, {"value", "a\nb"}});
  ASSERT_FALSE(bad.has_value());
  EXPECT_TRUE(bad.error().starts_with("保存环境变量失败: ")) << bad.error();
}

// get_official_providers gives the full preset list in a fixed order. get_ai_providers gives the
// older shape, with models that carry description and recommended and no API type.
TEST_F(ConfigCommands, PresetsInBothForms) {
  const CommandReply full = call("get_official_providers", Json::object());
  const CommandReply old = call("get_ai_providers", Json::object());
  ASSERT_TRUE(full.has_value() && old.has_value());
  std::string ids;
  for (const auto& p : *full) ids += p["id"].get<std::string>() + " ";
  EXPECT_EQ(ids, "anthropic openai moonshot qwen deepseek glm minimax venice openrouter ollama ");
  // Indexes refer to the order in ids: the fifth preset has no docs address and the tenth needs no
  // key, with a local default address.
  EXPECT_EQ((*full)[4]["docs_url"], nullptr);
  EXPECT_EQ((*full)[9]["requires_api_key"], false);
  EXPECT_EQ((*full)[9]["default_base_url"], "http://localhost:11434");
  EXPECT_EQ((*full)[7]["icon"], "\U0001F3DB\U0000FE0F");
  EXPECT_PRED2(
      [](const std::string& s, const char* prefix) { return s.starts_with(prefix); }, (*full)[0].dump(),
      R"({"id":"anthropic","name":"Anthropic Claude","icon":"🟣","default_base_url":"https://api.anthropic.com",)"
      R"("api_type":"anthropic-messages","suggested_models":[{"id":"claude-opus-4-5-20251101","name":"Cla)");
  EXPECT_EQ((*old)[1].dump(),
            R"({"id":"openai","name":"OpenAI","icon":"🟢","default_base_url":"https://api.openai.com/v1","models":[)"
            R"({"id":"gpt-4o","name":"GPT-4o","description":"最新多模态模型","recommended":true},)"
            R"({"id":"gpt-4o-mini","name":"GPT-4o Mini","description":"快速经济版","recommended":false}],)"
            R"("requires_api_key":true})");
  // Saves every suggested model of every preset, mapping context_window to contextWindow and
  // max_tokens to maxTokens. All providers accumulate in one file, which is then validated once.
  for (const auto& p : *full) {
    for (const auto& m : p["suggested_models"]) {
      Json saved = provider(p["id"],
                            Json::array({{{"id", m["id"]},
                                          {"name", m["name"]},
                                          {"contextWindow", m["context_window"]},
                                          {"maxTokens", m["max_tokens"]}}}),
                            nullptr, p["api_type"], p["default_base_url"]);
      EXPECT_TRUE(call("save_provider", saved).has_value()) << saved.dump();
    }
  }
  // A provider filled from any preset is one OpenClaw accepts.
  TARNWICK_REQUIRE_PEERS(peers);
  testing::install_peers(m_home, peers);
  // One verdict is expected, for the single file, and it must be valid.
  const auto verdicts = validate_files({config_file()});
  EXPECT_TRUE(verdicts[0].valid) << verdicts[0].output;
}

}  // namespace
}  // namespace tarnwick
