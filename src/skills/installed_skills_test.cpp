/*
 * Exercises the installed-skills code from the text up: splitting a SKILL.md at its markers,
 * reading and rejecting front matter, the file line a problem is reported at, the declared
 * settings key and which ids are accepted. The SkillTree fixture then builds a scratch agent home
 * with good, broken and linked skills in both skills folders. The listing and uninstall tests run
 * against that tree, the uninstall ones through the `uninstall_skill` command of
 * testing::AppDispatcher rather than by calling remove_skill directly.
 */
#include "skills/installed_skills.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/invoke.h"
#include "support/scratch.h"

namespace tarnwick::skills {
namespace {

namespace fs = std::filesystem;
using testing::ScratchHome;
using testing::write_text;

// Wraps a braced list in the optional vector type of the tags field so EXPECT_EQ compares like
// with like, e.g. tags({"x", "y"}).
std::optional<std::vector<std::string>> tags(std::initializer_list<std::string> t) {
  return std::vector<std::string>(t);
}

// The body is the text after the closing marker, trimmed: "\n\n# Demo\n" gives "# Demo", newlines
// alone give "", and nothing at all gives none. The fourth case shows the closing marker need not
// start a line: "name: a---b" splits into front matter "name: a" and body "b". A leading
// byte-order mark or blank line means there is no front matter at all.
TEST(SkillText, SplitsAtTheFirstMarkersAndReadsTheFrontMatter) {
  struct Case {
    std::string text;
    bool listed;
    std::string name;  // "" when the front matter fails
    std::optional<std::string> body;
  };
  const Case cases[] = {
      {"---\nname: demo\ndescription: A demo\ntags:\n  - x\n  - y\n---\n\n# Demo\n", true, "demo", "# Demo"},
      {"---\nname: demo\n---", true, "demo", std::nullopt},
      {"---\nname: demo\n---\n\n\n", true, "demo", ""},
      {"---\nname: a---b\n", true, "a", "b"},
      {"no front matter\n---\nname: x\n---\n", false, "", std::nullopt},
      {"\xEF\xBB\xBF---\nname: x\n---\n", false, "", std::nullopt},
      {"\n---\nname: x\n---\n", false, "", std::nullopt},
      {"---\nname: never closed\n", false, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parts = split_skill_text(c.text);
    // Texts without front matter stop here; only split ones go on to the parser, which must then
    // succeed.
    ASSERT_EQ(parts.has_value(), c.listed);
    if (!parts) continue;
    EXPECT_EQ(parts->body, c.body);
    const auto fm = parse_front_matter(parts->front_matter);
    ASSERT_TRUE(fm) << fm.error();
    EXPECT_EQ(fm->name, c.name);
  }
}

// Scalars stay text: version 1.10 is "1.10", not a number, and `name: 2` is the name "2". Both `~`
// and `null` leave a field absent, and an unknown key such as `license` may hold any nesting.
TEST(SkillText, FrontMatterFieldsAndTheFormsThatFail) {
  const auto fm = parse_front_matter(
      "\nname: demo\nversion: 1.10\nauthor: ~\nicon: null\nlicense: {a: [1]}\n"
      "tags: [x, y]\ndescription: A demo\n");
  ASSERT_TRUE(fm) << fm.error();
  EXPECT_EQ(fm->version, "1.10");
  EXPECT_EQ(fm->author, std::nullopt);
  EXPECT_EQ(fm->icon, std::nullopt);
  EXPECT_EQ(fm->tags, tags({"x", "y"}));
  EXPECT_EQ(fm->description, "A demo");
  EXPECT_EQ(parse_front_matter("name: 2")->name, "2");

  // Two hundred nested lists under an unknown key: since unknown keys are otherwise accepted, only
  // the nesting bound can make this fail.
  std::string deep = "name: x\nd: ";
  for (int i = 0; i < 200; ++i) deep += "[";
  for (int i = 0; i < 200; ++i) deep += "]";
  // Each alias level repeats the one below nine times: far beyond the bound
  // when followed, tiny as text.
  const std::string aliases =
      "name: x\na: &a [x,x,x,x,x,x,x,x,x]\nb: &b [*a,*a,*a,*a,*a,*a,*a,*a,*a]\nc: &c [*b,*b,*b,*b,*b,*b,*b,*b,*b]\n"
      "d: &d [*c,*c,*c,*c,*c,*c,*c,*c,*c]\ne: [*d,*d,*d,*d,*d,*d,*d,*d,*d]\n";
  // Every text here must be refused. In `aliases`, a holds 9 items, b 81, c 729, d 6561 and e
  // 59049 once the aliases are followed.
  const std::string failing[] = {
      "\n",                       // empty
      "description: no name\n",   // name missing
      "name: a\nname: b\n",       // a key twice
      "- a\n- b\n",               // not a mapping
      "name: a\n---\nname: b\n",  // two documents
      "name: [a]\n",              // a list where a text goes
      "name: a\ntags: x, y\n",    // tags as plain text
      "name: a\ntags: [[x]]\n",   // tags of lists
      "name: a\ndescription: {k: v}\n",
      "name: [unclosed\n",  // not YAML
      deep,
      aliases,
  };
  for (const auto& text : failing) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(parse_front_matter(text));
  }
}

TEST(SkillText, AFrontMatterThatDoesNotReadSaysWhatAndWhere) {
  // The front matter as split from the file: it starts on the opening marker's
  // line (1), so its first line of keys is the file's line 2.
  struct Case {
    std::string_view yaml;
    std::string message;
    std::optional<int> line;
  };
  const Case cases[] = {
      {"\nname: demo\ndescription: a: b\n", "illegal map value", 3},
      {"\nname: [unclosed\n", "end of sequence flow not found", 3},
      {"\nname: a\nname: b\n", "duplicate key `name`", 3},
      {"\nname: a\ntags: x, y\n", "`tags` must be a list of texts", 3},
      {"\ndescription: no name\n", "missing field `name`", std::nullopt},
      {"\n", "the front matter is empty", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.yaml);
    const auto fm = read_front_matter(c.yaml);
    ASSERT_FALSE(fm);
    EXPECT_EQ(fm.error(), (SkillProblem{c.message, c.line}));
  }
}

// The key is found with the metadata written as a nested mapping, as an inline JSON-style mapping,
// or as a quoted string holding JSON. An empty key, a key under another name than `openclaw`, and
// front matter that does not read all give none rather than an error.
TEST(SkillText, TheDeclaredSettingsKey) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"name: a\nmetadata:\n  openclaw:\n    skillKey: k1\n", "k1"},
      {"name: a\nmetadata: {\"openclaw\": {\"skillKey\": \"k2\", \"emoji\": \"x\"}}\n", "k2"},
      {"name: a\nmetadata: '{\"openclaw\": {\"skillKey\": \"k3\"}}'\n", "k3"},
      {"name: a\n", std::nullopt},
      {"name: a\nmetadata: {\"openclaw\": {\"skillKey\": \"\"}}\n", std::nullopt},
      {"name: a\nmetadata: {\"other\": {\"skillKey\": \"k\"}}\n", std::nullopt},
      {"name: [unclosed\n", std::nullopt},
  };
  for (const auto& [yaml, key] : cases) {
    SCOPED_TRACE(yaml);
    EXPECT_EQ(declared_skill_key(yaml), key);
  }
}

TEST(SkillIds, OnlyOneFolderNameIsAccepted) {
  // A leading dot and non-ASCII letters are fine; only names made of dots alone are refused,
  // whatever their count.
  for (const char* ok : {"demo", "my-skill_2", ".hidden", "a.b", "名字"}) {
    EXPECT_TRUE(is_valid_skill_id(ok)) << ok;
  }
  // Backslash and colon are refused like slash, and tab, newline and DEL count as control
  // characters.
  for (const char* bad : {"", ".", "..", "...", "a/b", "../x", "a\\b", "c:", "a\nb", "tab\there", "\x7f"}) {
    EXPECT_FALSE(is_valid_skill_id(bad)) << bad;
  }
}

// The agent home's skills and the workspace's: good ones, a bad SKILL.md of
// each kind, a folder without one, a plain file and a linked skill folder.
class SkillTree : public ::testing::Test {
 protected:
  // Agent home: alpha reads; broken-yaml lacks `name`; latin1 has a byte that is not UTF-8; huge
  // is over k_max_skill_file by its body alone; no-front has no markers; empty-folder has no
  // SKILL.md; loose-file.md is not a folder; linked is a link to a folder outside both skills
  // folders. The workspace repeats the id alpha and adds beta.
  void SetUp() override {
    own = home.agent_home() / "skills";
    workspace = home.agent_home() / "workspace" / "skills";
    write_text(own / "alpha" / "SKILL.md", "---\nname: Alpha\ndescription: First\nversion: 2\n---\n# Alpha\n");
    write_text(own / "broken-yaml" / "SKILL.md", "---\ndescription: no name\n---\nbody");
    write_text(own / "latin1" / "SKILL.md", "---\nname: caf\xE9\n---\n");
    write_text(own / "huge" / "SKILL.md", "---\nname: huge\n---\n" + std::string(k_max_skill_file + 1, 'x'));
    write_text(own / "no-front" / "SKILL.md", "# just text\n");
    write_text(own / "empty-folder" / "README.md", "not a skill");
    write_text(own / "loose-file.md", "---\nname: loose\n---\n");
    write_text(outside / "SKILL.md", "---\nname: Linked\n---\n");
    fs::create_directory_symlink(outside, own / "linked");
    write_text(workspace / "alpha" / "SKILL.md", "---\nname: Alpha in workspace\n---\n");
    write_text(workspace / "beta" / "SKILL.md", "---\nname: Beta\ntags: [tools]\n---\n");
  }
  ScratchHome home;
  fs::path own, workspace;
  // Declared after home, so home is built before this initializer calls home.path().
  fs::path outside = home.path() / "elsewhere" / "linked-target";
};

// Records are told apart by path prefix. The workspace ids are sorted before comparing because
// only the agent home's records coming first is asserted, not the order inside a folder.
TEST_F(SkillTree, ListsEverySkillFolderAndMarksTheBadOnes) {
  const auto listed = list_installed_skills(home.path().string());
  ASSERT_TRUE(listed) << listed.error();
  std::map<std::string, InstalledSkill> own_skills;
  std::vector<std::string> workspace_ids;
  for (const auto& s : *listed) {
    if (s.path.starts_with(own.string()))
      own_skills[s.id] = s;
    else
      workspace_ids.push_back(s.id);
  }
  std::sort(workspace_ids.begin(), workspace_ids.end());
  EXPECT_EQ(workspace_ids, (std::vector<std::string>{"alpha", "beta"}));
  // The agent home's skills come first.
  EXPECT_TRUE((*listed)[0].path.starts_with(own.string()));

  struct Row {
    std::string id, name;
    std::optional<std::string> description, version, content;
  };
  // A broken skill takes its folder name as name and its problem as description; broken-yaml keeps
  // the whole file as content, latin1 none. The link's record has its path inside the skills
  // folder, and an empty body since only a newline follows its closing marker.
  const Row rows[] = {
      {"alpha", "Alpha", "First", "2", "# Alpha"},
      {"broken-yaml", "broken-yaml", "Metadata parsing failed", std::nullopt, "---\ndescription: no name\n---\nbody"},
      {"latin1", "latin1", "读取 SKILL.md 失败: stream did not contain valid UTF-8", std::nullopt, std::nullopt},
      {"linked", "Linked", std::nullopt, std::nullopt, ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    ASSERT_TRUE(own_skills.contains(r.id));
    const auto& s = own_skills[r.id];
    EXPECT_EQ(s.name, r.name);
    EXPECT_EQ(s.description, r.description);
    EXPECT_EQ(s.version, r.version);
    EXPECT_EQ(s.content, r.content);
    EXPECT_EQ(s.path, (own / r.id).string());
  }
  ASSERT_TRUE(own_skills.contains("huge"));
  EXPECT_TRUE(own_skills["huge"].description->starts_with("读取 SKILL.md 失败: ")) << *own_skills["huge"].description;
  // Neither a SKILL.md without markers, a folder without SKILL.md nor a loose file makes a record,
  // which leaves five: alpha, broken-yaml, latin1, huge and linked.
  for (const char* absent : {"no-front", "empty-folder", "loose-file.md"}) EXPECT_FALSE(own_skills.contains(absent));
  EXPECT_EQ(own_skills.size(), 5u);
  // The unreadable one says why; a readable one has no problem to tell.
  EXPECT_EQ(own_skills["broken-yaml"].problem, (SkillProblem{"missing field `name`", std::nullopt}));
  // Serialized, a problem without a line keeps the `line` key with null.
  EXPECT_EQ(to_json(own_skills["broken-yaml"])["problem"],
            Json::parse(R"({"message":"missing field `name`","line":null})"));
  EXPECT_EQ(own_skills["alpha"].problem, std::nullopt);

  // A skill with no problem has the nine keys in order and no `problem` key at all, while absent
  // values such as author are null.
  const Json j = to_json(own_skills["alpha"]);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "description", "version", "author", "tags", "icon", "path",
                                            "content"}));
  EXPECT_TRUE(j["author"].is_null());
}

// Bad ids get the same not-found prefix as a missing folder, and alpha is untouched after all of
// them.
TEST_F(SkillTree, RemovesOneFolderAndNothingElse) {
  testing::AppDispatcher invoke;
  // Refused ids touch nothing, whatever they would name.
  for (const char* bad : {"", ".", "..", "...", "../skills", "alpha/../beta", "a\\b", "x:y", "a\nb"}) {
    SCOPED_TRACE(bad);
    const auto r = invoke("uninstall_skill", {{"skillId", bad}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("技能目录不存在: ")) << r.error();
  }
  EXPECT_TRUE(fs::exists(own / "alpha" / "SKILL.md"));

  // A link goes, what it points to stays.
  ASSERT_EQ(invoke("uninstall_skill", {{"skillId", "linked"}}), dispatch::CommandReply(Json("技能卸载成功")));
  // symlink_status looks at the link itself; exists on the plain path would follow it to the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(own / "linked")));
  EXPECT_TRUE(fs::exists(outside / "SKILL.md"));

  // The agent home's copy first, then the workspace's; the siblings survive.
  ASSERT_TRUE(invoke("uninstall_skill", {{"skillId", "alpha"}}));
  EXPECT_FALSE(fs::exists(own / "alpha"));
  EXPECT_TRUE(fs::exists(workspace / "alpha"));
  EXPECT_TRUE(fs::exists(own / "broken-yaml"));
  // The second call finds the agent home's alpha gone and takes the workspace's.
  ASSERT_TRUE(invoke("uninstall_skill", {{"skillId", "alpha"}}));
  EXPECT_FALSE(fs::exists(workspace / "alpha"));
  EXPECT_TRUE(fs::exists(workspace / "beta"));

  // With neither copy left, the error names both candidates, each through quoted_path, joined by "
  // 或 ".
  const auto gone = invoke("uninstall_skill", {{"skillId", "alpha"}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "技能目录不存在: " + quoted_path((own / "alpha").string()) + " 或 " +
                              quoted_path((workspace / "alpha").string()));
  // A call without `skillId` is refused too.
  EXPECT_FALSE(invoke("uninstall_skill", Json::object()));
}

TEST(InstalledSkills, AnEmptyAgentHomeListsNothing) {
  ScratchHome home;
  testing::AppDispatcher invoke;
  EXPECT_EQ(invoke("get_installed_skills"), dispatch::CommandReply(Json::array()));
  // The quote, backslash and newline are escaped and the whole is wrapped in quotes.
  EXPECT_EQ(quoted_path("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
}

}  // namespace
}  // namespace tarnwick::skills
