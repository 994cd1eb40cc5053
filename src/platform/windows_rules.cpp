/*
 * Pure string rules for Windows. They cover argument quoting by the C runtime convention and a
 * whole command line, caret escaping for a line that cmd.exe parses, joining and parent folders
 * with either separator, and a fixed list of search folders and candidate script paths. quote_arg
 * underlies both command_line and cmd_escape_arg. None of the functions touches the file system,
 * so their tests run anywhere.
 */
#include "platform/windows_rules.h"

namespace tarnwick::platform::windows {

std::string quote_arg(std::string_view arg) {
  // Only empty text or a blank or tab calls for quotes. Other characters pass as they are.
  const bool quote = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  std::size_t backslashes = 0;
  // Backslashes are counted, not written, because how many come out depends on what follows them.
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Before a quote, each backslash is doubled and one more escapes the quote, so a\"b becomes
      // a\\\"b.
      out.append(backslashes * 2 + 1, '\\');
    } else {
      // Backslashes followed by any other character stay as they are.
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  out.append(quote ? backslashes * 2 : backslashes, '\\');
  if (quote) out += '"';
  return out;
}

std::string command_line(std::string_view program, const std::vector<std::string>& args) {
  // The program is wrapped in quotes as it is, without quote_arg, so a space in its path stays
  // inside one token.
  std::string line = "\"" + std::string(program) + "\"";
  for (const auto& a : args) {
    line += ' ';
    line += quote_arg(a);
  }
  return line;
}

std::string cmd_escape_arg(std::string_view arg) {
  // Quote every argument so the tool's own parser sees one argument, then escape
  // cmd.exe's metacharacters everywhere (cmd.exe toggles its quote state on each
  // double quote, so escaping only outside quotes would be fooled by an
  // argument's own quotes).
  std::string quoted = quote_arg(arg);
  // quote_arg leaves most arguments unquoted, so quotes are forced here. a&b becomes "a&b" before
  // escaping.
  if (quoted.empty() || quoted.front() != '"') quoted = "\"" + quoted + "\"";
  std::string out;
  // Every listed character gets a caret, the quotes included, so a&b ends as ^"a^&b^".
  for (char c : quoted) {
    switch (c) {
      case '^':
      case '&':
      case '|':
      case '<':
      case '>':
      case '(':
      case ')':
      case '%':
      case '!':
      case '"':
        out += '^';
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

// A carriage return or line feed anywhere sends the argument around cmd.exe.
bool needs_cmd_bypass(std::string_view arg) { return arg.find_first_of("\r\n") != std::string_view::npos; }

std::string join(std::string_view base, std::string_view tail) { return std::string(base) + "\\" + std::string(tail); }

std::optional<std::string> parent(std::string_view path) {
  // The last of either separator counts, so a mixed path such as ~/.openclaw\env cuts at the
  // backslash.
  const auto cut = path.find_last_of("\\/");
  if (cut == std::string_view::npos) {
    // "C:" is a drive without a root; a bare name has an empty parent.
    if (path.size() == 2 && path[1] == ':') return std::nullopt;
    return path.empty() ? std::nullopt : std::optional<std::string>("");
  }
  std::string_view head = path.substr(0, cut);
  // A separator that ends the path with nothing or only a drive before it is a root, which has no
  // parent.
  if (cut + 1 == path.size() && (head.empty() || (head.size() == 2 && head[1] == ':'))) {
    return std::nullopt;  // "C:\" or "\" is a root
  }
  // A file right under a drive root gets "C:\" and not "C:", which names a drive without a root.
  if (head.size() == 2 && head[1] == ':') return std::string(head) + "\\";
  // The head is empty only when the cut is at 0, as in "\file", and the parent is then that one
  // separator as written.
  if (head.empty()) return std::string(path.substr(0, 1));
  return std::string(head);
}

std::string extended_path(const std::optional<std::string>& home, const std::optional<std::string>& inherited) {
  std::vector<std::string> parts;
  // The home folders come first, then the fixed folders, and the inherited PATH last, so the
  // earlier entries win a lookup.
  if (home) {
    parts.push_back(*home + "\\AppData\\Roaming\\npm");
    parts.push_back(*home + "\\.local\\bin");
  }
  parts.emplace_back("C:\\nvm4w\\nodejs");
  parts.emplace_back("C:\\Program Files\\nodejs");
  // An empty or absent inherited PATH adds nothing, so no trailing separator appears.
  if (inherited && !inherited->empty()) parts.push_back(*inherited);
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty()) out += ';';
    out += p;
  }
  return out;
}

std::vector<std::string> openclaw_candidates(const std::optional<std::string>& home) {
  // The list has three entries when home is known and two otherwise, with the home one in the
  // middle.
  std::vector<std::string> out{"C:\\nvm4w\\nodejs\\openclaw.cmd"};
  if (home) out.push_back(*home + "\\AppData\\Roaming\\npm\\openclaw.cmd");
  out.emplace_back("C:\\Program Files\\nodejs\\openclaw.cmd");
  return out;
}

}  // namespace tarnwick::platform::windows
