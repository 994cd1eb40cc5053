// The folders of src/ include each other only downwards, in the order of the
// layer list in ARCHITECTURE.md: the document is the rule, and this test
// reads it from there.
#include <gtest/gtest.h>

#include <algorithm>
#include <expected>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "support/build_paths.h"
#include "support/scratch.h"
#include "support/source_tree.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// The folders of each layer, bottom first.
using Layers = std::vector<std::vector<std::string>>;

// One `#include "..."` of a file of src/ (both paths relative to src/).
struct Include {
  // Path relative to src/; its first segment is the folder whose layer applies.
  std::string file;
  // Counted from 1 and shown in each breach as "file:line: ".
  int line = 0;
  std::string target;
};

// The numbered list of the section "## Layers": each item names the folders
// of one layer in backticks.
std::expected<Layers, std::string> read_layers(std::string_view markdown) {
  // Matches "N. text" and captures the text. Only backticked names of lower-case letters and "_"
  // count as folders, so notes such as "(peers)" are ignored.
  static const std::regex item(R"(^\d+\.\s+(.*)$)");
  static const std::regex folder("`([a-z_]+)`");
  Layers layers;
  std::set<std::string> seen;
  bool in_section = false;
  std::istringstream lines{std::string(markdown)};
  for (std::string line; std::getline(lines, line);) {
    // A second "## " heading ends the section, so lists in later sections such as "## Next" are
    // not read. A numbered list before "## Layers" is skipped.
    if (line.starts_with("## ")) {
      if (in_section) break;
      in_section = line == "## Layers";
      continue;
    }
    std::smatch m;
    // Lines that are not numbered items, such as "Bottom first:", are skipped.
    if (!in_section || !std::regex_match(line, m, item)) continue;
    std::vector<std::string> layer;
    const std::string names = m[1];
    for (std::sregex_iterator it(names.begin(), names.end(), folder), end; it != end; ++it) {
      const std::string name = (*it)[1];
      // A folder on two items would be found only in the first by layer_of, so it is refused.
      if (!seen.insert(name).second) return std::unexpected("`" + name + "` is on two lines");
      layer.push_back(name);
    }
    // An item naming no folder, such as "2. nothing named", is an error rather than an empty
    // layer.
    if (layer.empty()) return std::unexpected("a line without a folder: " + line);
    layers.push_back(std::move(layer));
  }
  // A document without the section, or with no numbered items in it, is reported as such.
  if (layers.empty()) return std::unexpected("no numbered list under \"## Layers\"");
  return layers;
}

// Each include that breaks the layers, as "file:line: why". A file may include
// its own folder and the folders of lower layers; a test (`*_test.cpp`) may in
// addition include the test support (`support/`).
std::vector<std::string> layer_breaches(const Layers& layers, const std::vector<Include>& includes) {
  // The index in the list is the layer: a lower index is a lower layer.
  const auto layer_of = [&](std::string_view folder) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (std::ranges::find(layers[i], folder) != layers[i].end()) return i;
    }
    return std::nullopt;
  };
  // The text before the first "/", or empty for a path without one, such as "b.h".
  const auto folder_of = [](std::string_view path) -> std::string_view {
    const auto slash = path.find('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
  };
  std::vector<std::string> breaches;
  for (const auto& include : includes) {
    const std::string where = include.file + ":" + std::to_string(include.line) + ": ";
    const std::string_view from = folder_of(include.file);
    const std::string_view to = folder_of(include.target);
    const auto from_layer = layer_of(from);
    // A source folder without a layer is a breach by itself, whatever it includes.
    if (!from_layer) {
      breaches.push_back(where + "the file's folder has no layer");
      continue;
    }
    // An include within the same folder is always allowed, and this is checked before any other
    // rule.
    if (to == from) continue;
    const auto to_layer = layer_of(to);
    // support is checked before its layer: any layer may include it, but only from file names
    // ending in _test.cpp. So a header such as chat/a.h may not include it.
    if (to == "support") {
      if (!include.file.ends_with("_test.cpp")) breaches.push_back(where + "only a test may include support");
    } else if (to.empty()) {
      breaches.push_back(where + "\"" + include.target + "\" names no folder");
    } else if (!to_layer) {
      breaches.push_back(where + std::string(from) + " may not include " + std::string(to) + " (no layer)");
    } else if (*to_layer >= *from_layer) {
      breaches.push_back(where + std::string(from) + " may not include " + std::string(to) + " (" +
                         (*to_layer == *from_layer ? "a peer" : "a higher layer") + ")");
    }
  }
  return breaches;
}

// Every `#include "..."` of the sources and headers under `src`.
std::vector<Include> includes_under(const fs::path& src) {
  // Only quoted includes match, so angle-bracket headers are left out. Blanks may stand around
  // "#", and an include after "//" does not match, since only blanks may come before "#".
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Include> found;
  for (const auto& file : testing::source_files(src)) {
    std::istringstream lines(file.text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
      std::smatch m;
      if (std::regex_search(line, m, include)) found.push_back({file.name, number, m[1]});
    }
  }
  return found;
}

TEST(IncludeLayers, TheListIsReadFromItsSection) {
  const auto layers = read_layers(
      "# Doc\n\n1. `nowhere`\n\n## Layers\n\nBottom first:\n\n1. `util`\n2. `chat`, `skills` (peers)\n"
      "3. `app`\n\n## Next\n\n1. `later`\n");
  ASSERT_TRUE(layers.has_value()) << layers.error();
  EXPECT_EQ(*layers, (Layers{{"util"}, {"chat", "skills"}, {"app"}}));

  EXPECT_FALSE(read_layers("# Doc\n\n1. `util`\n").has_value());
  EXPECT_FALSE(read_layers("## Layers\n\n1. `util`\n2. nothing named\n").has_value());
  const auto twice = read_layers("## Layers\n\n1. `util`\n2. `app`, `util`\n");
  ASSERT_FALSE(twice.has_value());
  EXPECT_EQ(twice.error(), "`util` is on two lines");
}

TEST(IncludeLayers, AnIncludeGoesDownOrStaysInItsFolder) {
  const Layers layers{{"util"}, {"platform"}, {"chat", "skills"}, {"app"}};
  struct Case {
    const char* file;
    const char* target;
    const char* breach;  // null: allowed
  };
  const Case cases[] = {
      {"chat/a.cpp", "chat/b.h", nullptr},
      {"chat/a.cpp", "platform/files.h", nullptr},
      {"app/main.cpp", "util/log.h", nullptr},
      {"chat/a_test.cpp", "support/scratch.h", nullptr},
      {"util/text.h", "platform/files.h", "util may not include platform (a higher layer)"},
      {"chat/a.cpp", "app/main.h", "chat may not include app (a higher layer)"},
      {"chat/a.cpp", "skills/b.h", "chat may not include skills (a peer)"},
      {"chat/a.h", "support/scratch.h", "only a test may include support"},
      {"chat/a_test.cpp", "skills/b.h", "chat may not include skills (a peer)"},
      {"chat/a.cpp", "cost/b.h", "chat may not include cost (no layer)"},
      {"chat/a.cpp", "b.h", "\"b.h\" names no folder"},
      {"cost/a.cpp", "util/log.h", "the file's folder has no layer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " includes " + c.target);
    // The line number 7 is arbitrary; it only has to match the expected message.
    const auto breaches = layer_breaches(layers, {{c.file, 7, c.target}});
    if (c.breach == nullptr) {
      EXPECT_TRUE(breaches.empty()) << ::testing::PrintToString(breaches);
    } else {
      EXPECT_EQ(breaches, std::vector<std::string>{std::string(c.file) + ":7: " + c.breach});
    }
  }
}

TEST(IncludeLayers, EveryIncludeOfTheTreeKeepsTheLayersOfArchitectureMd) {
  // Uses the real document and tree, found from the source folder the build names.
  const fs::path root(TARNWICK_BUILD_SOURCE_DIR);
  const auto layers = read_layers(testing::read_text(root / "ARCHITECTURE.md"));
  ASSERT_TRUE(layers.has_value()) << layers.error();

  // Each folder of src/ has its layer, and each layer's folder is there.
  std::set<std::string> listed;
  for (const auto& layer : *layers) listed.insert(layer.begin(), layer.end());
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(root / "src")) {
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  }
  // Compared as sets both ways: a src folder the document does not list fails, and so does a
  // listed folder that is not there.
  EXPECT_EQ(folders, listed);

  const auto includes = includes_under(root / "src");
  // Sets a floor on the count, so a scan that finds almost nothing cannot pass the breach check
  // with an empty list.
  EXPECT_GT(includes.size(), 500U);
  const auto breaches = layer_breaches(*layers, includes);
  EXPECT_TRUE(breaches.empty()) << ::testing::PrintToString(breaches);
}

}  // namespace
}  // namespace tarnwick
