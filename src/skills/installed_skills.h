#pragma once
// The skills in the agent home: each is a folder holding a SKILL.md, whose YAML
// front matter names and describes it. Two folders of them are listed (the
// agent home's own, then the workspace's), and one skill folder is removed.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tarnwick::skills {

// What is wrong with a SKILL.md's front matter: the reader's words and, when
// it knows, the line of the file (counted from 1, the opening marker's line).
struct SkillProblem {
  std::string message;
  std::optional<int> line;
  bool operator==(const SkillProblem&) const = default;
};

// One skill as the page sees it; the store's records have the same shape.
struct InstalledSkill {
  std::string id;
  std::string name;
  std::optional<std::string> description;
  std::optional<std::string> version;
  std::optional<std::string> author;
  std::optional<std::vector<std::string>> tags;
  std::optional<std::string> icon;
  std::string path;
  std::optional<std::string> content;
  // Set when the front matter does not read.
  std::optional<SkillProblem> problem;
  bool operator==(const InstalledSkill&) const = default;
};

// The nine keys in their order, absent values as null; a skill whose front
// matter does not read has a tenth, `problem` {message, line}.
Json to_json(const InstalledSkill& skill);
Json to_json(const std::vector<InstalledSkill>& skills);

struct SkillFrontmatter {
  std::string name;
  std::optional<std::string> description, version, author, icon;
  std::optional<std::vector<std::string>> tags;
};

// A SKILL.md split at its markers: the front matter text and the body (none
// when nothing follows the closing marker). None when the text has no front
// matter: it must start with "---", and the first later "---" closes it.
struct SkillParts {
  std::string_view front_matter;
  std::optional<std::string> body;
};
std::optional<SkillParts> split_skill_text(std::string_view text);

// Reads the front matter; the error describes what is wrong with it. A mapping
// with `name`, no key twice, texts where texts go; nesting and aliases are
// bounded so that a hostile file costs little.
std::expected<SkillFrontmatter, std::string> parse_front_matter(std::string_view yaml);
// The same, the problem with its line in the file around the front matter.
std::expected<SkillFrontmatter, SkillProblem> read_front_matter(std::string_view yaml);

// The key OpenClaw files the skill's settings under when its front matter
// declares one (`metadata.openclaw.skillKey`, the metadata as a mapping or as
// JSON text); none otherwise or when the front matter does not read.
std::optional<std::string> declared_skill_key(std::string_view yaml);

// The largest SKILL.md that is read; a larger one is listed as unreadable.
inline constexpr std::uint64_t k_max_skill_file = 1u << 20;

// Appends one record per skill folder directly inside `folder`. A SKILL.md
// that cannot be read, is not UTF-8, is too large or has bad front matter
// gives that skill a record that says so; only a folder that cannot be listed
// is an error.
std::expected<void, std::string> scan_skills_dir(const std::string& folder, std::vector<InstalledSkill>& out);

// Whether an id names exactly one folder inside a skills folder: not empty, not
// made of dots only, no path separator, colon or control character.
bool is_valid_skill_id(std::string_view id);

// The two skills folders under a home folder, in the order they are scanned.
std::string skills_dir(const std::string& home);
std::string workspace_skills_dir(const std::string& home);

// Both folders' skills (each folder's own order, nothing sorted or merged).
std::expected<std::vector<InstalledSkill>, std::string> list_installed_skills(const std::string& home);

// Removes the first existing skill folder named `id` (agent home first): a
// symbolic link is removed itself, never what it points to; a folder only when
// it really lies directly inside its skills folder.
std::expected<void, std::string> remove_skill(const std::string& home, std::string_view id);

// A path written as in log lines: quoted, with backslashes, quotes and control
// characters escaped.
std::string quoted_path(std::string_view path);

}  // namespace tarnwick::skills
