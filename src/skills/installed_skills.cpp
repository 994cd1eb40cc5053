/*
 * Finds and reads installed OpenClaw skills: each subfolder of the own and the workspace skills
 * folders that holds a SKILL.md becomes one InstalledSkill. The file is split at its `---`
 * markers, and the front matter is parsed with yaml-cpp under depth and node-count limits before
 * known fields are checked and copied. Unreadable or malformed files still yield a record that
 * carries the reason. The file also removes a skill folder, after checking its id and that it sits
 * directly in its skills folder, and turns records into JSON.
 */
#include "skills/installed_skills.h"

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <set>
#include <system_error>

#include "platform/file_system.h"
#include "shell/runners.h"
#include "util/log.h"
#include "util/text.h"

namespace tarnwick::skills {
namespace {

namespace fs = std::filesystem;

constexpr log::Logger k_log("tarnwick::commands::skills");
constexpr std::string_view k_marker = "---";
// How deep the front matter may nest, and how many nodes a reading may visit
// (an alias counts each time it is used, so a file of nested aliases that
// would expand to millions of nodes is refused instead).
constexpr int k_max_depth = 128;
constexpr int k_max_visits = 10000;

// Decoded lossily, so a non-UTF-8 file name still gives valid text for JSON and logs.
std::string path_text(const fs::path& p) { return decode_utf8_lossy(p.native()); }

// Walks the tree depth-first, counting every visited node, map keys and values alike, in the
// shared `visits`. The first limit crossed stops the walk. Example: a root map with two scalar
// entries visits 5 nodes, at depths 0 and 1.
std::expected<void, std::string> check_bounds(const YAML::Node& node, int depth, int& visits) {
  if (depth > k_max_depth) return std::unexpected(std::string("nesting deeper than 128 levels"));
  if (++visits > k_max_visits) return std::unexpected(std::string("too many nodes (aliases expand too far)"));
  if (node.IsSequence() || node.IsMap()) {
    for (auto it = node.begin(); it != node.end(); ++it) {
      if (node.IsMap()) {
        if (auto r = check_bounds(it->first, depth + 1, visits); !r) return r;
        if (auto r = check_bounds(it->second, depth + 1, visits); !r) return r;
      } else if (auto r = check_bounds(*it, depth + 1, visits); !r) {
        return r;
      }
    }
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> text_field(const YAML::Node& value, std::string_view key) {
  // An absent key and an explicit null both mean "not set", not an error.
  if (!value || value.IsNull()) return std::optional<std::string>{};
  if (!value.IsScalar()) return std::unexpected(fmt::format("`{}` must be a text", key));
  // Any scalar is taken as text, so `version: 1.0` yields "1.0".
  return std::optional<std::string>(value.Scalar());
}

InstalledSkill failed_record(const std::string& id, const std::string& path, std::string description,
                             std::optional<std::string> content) {
  // The name falls back to the id; version, author, tags and icon stay empty, and no problem is
  // set.
  return {id, id, std::move(description), {}, {}, {}, {}, path, std::move(content)};
}

}  // namespace

Json to_json(const InstalledSkill& s) {
  // Absent optionals become JSON null, while `problem` is only added when set.
  Json j = Json::object();
  j["id"] = s.id;
  j["name"] = s.name;
  j["description"] = optional_json(s.description);
  j["version"] = optional_json(s.version);
  j["author"] = optional_json(s.author);
  j["tags"] = s.tags ? Json(*s.tags) : Json(nullptr);
  j["icon"] = optional_json(s.icon);
  j["path"] = s.path;
  j["content"] = optional_json(s.content);
  if (s.problem)
    j["problem"] =
        Json{{"message", s.problem->message}, {"line", s.problem->line ? Json(*s.problem->line) : Json(nullptr)}};
  return j;
}

Json to_json(const std::vector<InstalledSkill>& skills) {
  Json out = Json::array();
  for (const auto& s : skills) out.push_back(to_json(s));
  return out;
}

std::optional<SkillParts> split_skill_text(std::string_view text) {
  // The text must begin with `---` exactly, so a leading blank line gives no parts. The closing
  // search starts after the opener and matches `---` anywhere, even mid-line. Example: "---\nname:
  // x\n---\nBody\n" gives the front matter "\nname: x\n" and the body "Body".
  if (!text.starts_with(k_marker)) return std::nullopt;
  const auto close = text.find(k_marker, k_marker.size());
  if (close == std::string_view::npos) return std::nullopt;
  SkillParts parts{text.substr(k_marker.size(), close - k_marker.size()), std::nullopt};
  const auto rest = text.substr(close + k_marker.size());
  // Nothing after the closing marker leaves the body unset; white space alone gives an empty body.
  if (!rest.empty()) parts.body = trimmed(rest);
  return parts;
}

std::optional<std::string> declared_skill_key(std::string_view yaml) {
  try {
    // Returns metadata.openclaw.skillKey when it is present as non-empty text; any other shape
    // gives nullopt.
    const YAML::Node root = YAML::Load(std::string(yaml));
    int visits = 0;
    if (!root.IsMap() || !check_bounds(root, 0, visits)) return std::nullopt;
    YAML::Node metadata = root["metadata"];
    // A metadata block written as one JSON text (JSON reads as YAML).
    if (metadata && metadata.IsScalar()) metadata = YAML::Load(metadata.Scalar());
    visits = 0;
    // The reparsed metadata gets its own node budget.
    if (!metadata || !metadata.IsMap() || !check_bounds(metadata, 0, visits)) return std::nullopt;
    const YAML::Node own = metadata["openclaw"];
    if (!own || !own.IsMap()) return std::nullopt;
    const YAML::Node key = own["skillKey"];
    if (!key || !key.IsScalar() || key.Scalar().empty()) return std::nullopt;
    return key.Scalar();
  } catch (const YAML::Exception&) {
    return std::nullopt;
  }
}

namespace {

// The file's line of a node: the front matter starts on the opening marker's
// line, and yaml-cpp counts from 0.
std::optional<int> file_line(const YAML::Mark& mark) {
  if (mark.is_null() || mark.line < 0) return std::nullopt;
  return mark.line + 1;
}

SkillProblem problem(std::string message, std::optional<int> line = std::nullopt) { return {std::move(message), line}; }

}  // namespace

// Returns the known fields, or the first problem met; unknown keys are ignored.
std::expected<SkillFrontmatter, SkillProblem> read_front_matter(std::string_view yaml) {
  std::vector<YAML::Node> docs;
  try {
    // LoadAll rather than Load lets a second document be reported instead of silently dropped.
    docs = YAML::LoadAll(std::string(yaml));
  } catch (const YAML::Exception& e) {
    return std::unexpected(problem(e.msg, file_line(e.mark)));
  }
  // An empty front matter loads as no document or as a null one; both give the same problem,
  // without a line.
  if (docs.empty() || docs[0].IsNull()) return std::unexpected(problem("the front matter is empty"));
  if (docs.size() > 1) return std::unexpected(problem("more than one YAML document", file_line(docs[1].Mark())));
  const YAML::Node& root = docs[0];
  if (!root.IsMap()) return std::unexpected(problem("the front matter is not a mapping", file_line(root.Mark())));
  int visits = 0;
  // The limits are checked before any field is read; that problem carries no line.
  if (auto bounded = check_bounds(root, 0, visits); !bounded) return std::unexpected(problem(bounded.error()));

  SkillFrontmatter fm;
  bool has_name = false;
  std::set<std::string> seen;
  for (auto it = root.begin(); it != root.end(); ++it) {
    // Non-scalar keys are skipped, not rejected.
    if (!it->first.IsScalar()) continue;
    const std::string key = it->first.Scalar();
    // Duplicates are found by key text across all keys, unknown ones included; the line points at
    // the repeated key.
    if (!seen.insert(key).second)
      return std::unexpected(problem(fmt::format("duplicate key `{}`", key), file_line(it->first.Mark())));
    // A copy: the iterator's pair is a temporary that ends with this statement.
    const YAML::Node value = it->second;
    if (key == "tags") {
      // A null or empty `tags:` leaves tags unset, while `[]` gives an empty list.
      if (!value || value.IsNull()) continue;
      const auto bad_tags = [&] {
        return std::unexpected(problem("`tags` must be a list of texts", file_line(value.Mark())));
      };
      if (!value.IsSequence()) return bad_tags();
      std::vector<std::string> tags;
      for (const auto& item : value) {
        if (!item.IsScalar()) return bad_tags();
        tags.push_back(item.Scalar());
      }
      fm.tags = std::move(tags);
      continue;
    }
    // `slot` stays null for `name`, which is handled after the shared text check; any other
    // unknown key is skipped.
    std::optional<std::string>* slot = nullptr;
    if (key == "description")
      slot = &fm.description;
    else if (key == "version")
      slot = &fm.version;
    else if (key == "author")
      slot = &fm.author;
    else if (key == "icon")
      slot = &fm.icon;
    else if (key != "name")
      continue;
    auto text = text_field(value, key);
    if (!text) return std::unexpected(problem(text.error(), file_line(value.Mark())));
    if (slot != nullptr) {
      *slot = std::move(*text);
    } else if (*text) {
      fm.name = std::move(**text);
      has_name = true;
    }
  }
  if (!has_name) return std::unexpected(problem("missing field `name`"));
  return fm;
}

std::expected<SkillFrontmatter, std::string> parse_front_matter(std::string_view yaml) {
  auto fm = read_front_matter(yaml);
  if (!fm) {
    const SkillProblem& p = fm.error();
    return std::unexpected(p.line ? fmt::format("line {}: {}", *p.line, p.message) : p.message);
  }
  return std::move(*fm);
}

// Fails only when the folder cannot be opened. An error during iteration just stops the scan,
// keeping the records already added.
std::expected<void, std::string> scan_skills_dir(const std::string& folder, std::vector<InstalledSkill>& out) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::unexpected("读取技能目录失败: " + platform::sys_error(ec.value()).text);
  auto& files = platform::real_file_system();
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code entry_ec;
    // Entries whose type cannot be read are skipped.
    if (!it->is_directory(entry_ec) || entry_ec) continue;  // links followed
    const fs::path dir = it->path();
    const std::string md = (dir / "SKILL.md").string();
    // Folders without SKILL.md are not skills and produce no record.
    if (!files.exists(md)) continue;
    const std::string id = path_text(dir.filename());
    const std::string path = path_text(dir);

    // The read is bounded by k_max_skill_file. A read error or non-UTF-8 content gives a record
    // with no content and the reason in its description.
    auto text = files.read(md, k_max_skill_file);
    if (!text || !is_valid_utf8(*text)) {
      const std::string why = text ? "stream did not contain valid UTF-8" : text.error().text;
      k_log.error("Failed to read SKILL.md for {}: {}", quoted_path(path), why);
      out.push_back(failed_record(id, path, "读取 SKILL.md 失败: " + why, std::nullopt));
      continue;
    }
    const auto parts = split_skill_text(*text);
    // A SKILL.md without both markers is skipped, with no record.
    if (!parts) continue;
    auto fm = read_front_matter(parts->front_matter);
    if (!fm) {
      const SkillProblem& p = fm.error();
      k_log.error("Failed to parse frontmatter for {}: {}", quoted_path(path),
                  p.line ? fmt::format("line {}: {}", *p.line, p.message) : p.message);
      // The failed record keeps the whole file text as content, with the structured problem
      // attached.
      out.push_back(failed_record(id, path, "Metadata parsing failed", std::move(*text)));
      out.back().problem = p;
      continue;
    }
    k_log.info("Loaded skill: {}", fm->name);
    out.push_back({id, fm->name, fm->description, fm->version, fm->author, fm->tags, fm->icon, path, parts->body});
  }
  return {};
}

bool is_valid_skill_id(std::string_view id) {
  // Rejects empty ids and ids made only of dots, such as "." and "..", so the id cannot name the
  // skills folder or its parent. Separators, ':' and control characters are refused too.
  if (id.empty() || id.find_first_not_of('.') == std::string_view::npos) return false;
  for (const char c : id) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) return false;
  }
  return true;
}

std::string skills_dir(const std::string& home) { return home + "/.openclaw/skills"; }
std::string workspace_skills_dir(const std::string& home) { return home + "/.openclaw/workspace/skills"; }

std::expected<std::vector<InstalledSkill>, std::string> list_installed_skills(const std::string& home) {
  const std::string own = skills_dir(home);
  const std::string workspace = workspace_skills_dir(home);
  k_log.info("Using skills directory: {}", quoted_path(own));
  k_log.info("Using workspace skills directory: {}", quoted_path(workspace));
  std::vector<InstalledSkill> list;
  auto& files = platform::real_file_system();
  // The own folder is scanned first, then the workspace, each in directory-iteration order; the
  // same id may appear in both.
  for (const auto& folder : {own, workspace}) {
    if (!files.exists(folder)) continue;
    // A scan error fails the whole listing and drops the skills already found.
    if (auto scanned = scan_skills_dir(folder, list); !scanned) return std::unexpected(scanned.error());
  }
  k_log.info("Returning {} skills", list.size());
  return list;
}

std::expected<void, std::string> remove_skill(const std::string& home, std::string_view id) {
  const std::string candidates[] = {skills_dir(home) + "/" + std::string(id),
                                    workspace_skills_dir(home) + "/" + std::string(id)};
  const std::string parents[] = {skills_dir(home), workspace_skills_dir(home)};
  // An invalid id reports the same not-found text as a missing folder.
  const auto missing = [&] {
    return std::unexpected(fmt::format("技能目录不存在: {} 或 {}", quoted_path(quoted_value(candidates[0])),
                                       quoted_path(quoted_value(candidates[1]))));
  };
  if (!is_valid_skill_id(id)) return missing();

  auto& files = platform::real_file_system();
  // The own folder is tried before the workspace; only the first existing entry is removed.
  for (std::size_t i = 0; i < 2; ++i) {
    std::error_code ec;
    // symlink_status inspects the entry itself, so a link is seen as a link rather than as its
    // target.
    const fs::file_status status = fs::symlink_status(candidates[i], ec);
    if (ec || !fs::exists(status)) continue;
    k_log.info("Removing directory: {}", quoted_path(candidates[i]));
    if (fs::is_symlink(status)) {
      // The link is the skill's entry here; what it points to belongs elsewhere.
      if (auto removed = files.remove_file(candidates[i]); !removed) {
        return std::unexpected("删除技能目录失败: " + removed.error().text);
      }
      return {};
    }
    if (!fs::is_directory(status)) {
      return std::unexpected("删除技能目录失败: " +
                             platform::sys_error(static_cast<int>(std::errc::not_a_directory)).text);
    }
    // canonical resolves links along both paths, and the resolved folder must sit directly in the
    // resolved skills folder, so a path that resolves elsewhere is refused.
    const fs::path real = fs::canonical(candidates[i], ec);
    // The parent is resolved only when the first step succeeded; an error from either step is
    // reported.
    const fs::path parent = ec ? fs::path() : fs::canonical(parents[i], ec);
    if (ec || real.parent_path() != parent) {
      return std::unexpected("删除技能目录失败: " +
                             (ec ? platform::sys_error(ec.value()).text : std::string("不是技能文件夹中的目录")));
    }
    if (auto removed = files.remove_tree(real.string()); !removed) {
      return std::unexpected("删除技能目录失败: " + removed.error().text);
    }
    return {};
  }
  return missing();
}

std::string quoted_path(std::string_view path) {
  // Reuses debug_list's quoting for one element and strips the brackets: a"b becomes "a\"b".
  const std::string listed = shell::debug_list({std::string(path)});
  return listed.substr(1, listed.size() - 2);
}

}  // namespace tarnwick::skills
