#include "config/agent_settings.h"

#include <gtest/gtest.h>

namespace tarnwick::config {
namespace {

TEST(AgentSettings, AppliesListedScalarsAndRefusesTheRestWithoutAChange) {
  struct Case {
    std::string name;
    std::string changes;
    std::string after;                 // the document afterwards
    std::optional<std::string> error;  // or the refusal (the document unchanged)
  };
  const std::string before =
      R"({"gateway": {"mode": "local"}, "tools": {"profile": "full", "web": {"search": {"apiKey": "k"}}}})";
  const Case cases[] = {
      {"sets and creates the path", R"({"agents.defaults.subagents.maxSpawnDepth": 2, "tools.profile": "coding"})",
       R"({"agents": {"defaults": {"subagents": {"maxSpawnDepth": 2}}}, "gateway": {"mode": "local"},
           "tools": {"profile": "coding", "web": {"search": {"apiKey": "k"}}}})",
       std::nullopt},
      {"null removes the member", R"({"tools.web.search.apiKey": null, "browser.color": null})",
       R"({"gateway": {"mode": "local"}, "tools": {"profile": "full", "web": {"search": {}}}})", std::nullopt},
      {"a member the page does not edit", R"({"tools.profile": "coding", "gateway.mode": "remote"})", before,
       "不能修改的设置项: gateway.mode"},
      {"a structured value", R"({"browser.color": {"r": 1}})", before, "设置项 browser.color 的值应为单个值"},
      {"not an object", R"(["tools.profile"])", before, "设置更改应为对象，收到 array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Document doc = Document::parse(before);
    const auto r = apply_agent_settings(doc, Document::parse(c.changes));
    EXPECT_EQ(doc, Document::parse(c.after));
    if (c.error) {
      ASSERT_FALSE(r.has_value());
      EXPECT_EQ(r.error(), *c.error);
    } else {
      ASSERT_TRUE(r.has_value()) << r.error();
      EXPECT_EQ(r->size(), Document::parse(c.changes).size());
    }
  }
  // A text where the path needs an object fails whole.
  Document doc = Document::parse(R"({"tools": "none", "logging": {}})");
  EXPECT_FALSE(apply_agent_settings(doc, Document::parse(R"({"logging.level": "debug", "tools.profile": "x"})")));
  EXPECT_EQ(doc, Document::parse(R"({"tools": "none", "logging": {}})"));
}

}  // namespace
}  // namespace tarnwick::config
