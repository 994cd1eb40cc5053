/*
 * Turns the captured text of a doctor run into a DoctorReport of findings, notes and plain text.
 * Escape sequences are stripped and the text is split into lines. Reading starts at the first line
 * that opens the frame. One pass then sorts each line: a title line opens a box, a box-end line
 * closes it into a finding, lines in between become its body, and any other line becomes a note.
 * While it reads, it also builds a plain copy of the text with runs of blank lines collapsed.
 * finding rejoins wrapped lines, splits the text from its fix and picks a level, and to_json
 * renders the finished report for the page.
 */
#include "diagnostics/doctor_report.h"

#include <algorithm>
#include <span>

#include "util/escape_codes.h"
#include "util/text.h"

namespace tarnwick::diagnostics {
namespace {

// The frame's pieces, as the doctor's prompt library draws them.
constexpr std::string_view k_bar = "│";
constexpr std::string_view k_open = "┌";
constexpr std::string_view k_close = "└";
constexpr std::string_view k_box_end = "├";
constexpr std::string_view k_box_corner = "╮";
constexpr std::string_view k_rule = "─";
// The marks a box title starts with (done, active, warning, error, info).
constexpr std::string_view k_title_marks[] = {"◇", "◆", "▲", "■", "●", "○"};

// Returns s unchanged when p is not its prefix, so calls can be chained for several prefixes that
// may or may not be there.
std::string_view strip_prefix(std::string_view s, std::string_view p) {
  return s.starts_with(p) ? s.substr(p.size()) : s;
}

// Only spaces, tabs and carriage returns are removed, so a trailing carriage return cannot hide a
// closing frame mark from ends_with.
std::string_view trim_right(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A title line must end in the corner mark, ignoring trailing blanks, and must start with one of
// the marks; "◇  Gateway ──╮" yields "Gateway", the text between the mark and the first rule
// piece, trimmed.
std::optional<std::string> box_title(std::string_view line) {
  if (!trim_right(line).ends_with(k_box_corner)) return std::nullopt;
  for (const auto mark : k_title_marks) {
    if (!line.starts_with(mark)) continue;
    std::string_view rest = line.substr(mark.size());
    if (const auto rule = rest.find(k_rule); rule != std::string_view::npos) rest = rest.substr(0, rule);
    return trimmed(rest);
  }
  return std::nullopt;
}

// "│  text  │" without its frame, the box's own two-space margin taken off.
std::string_view box_line(std::string_view line) {
  // For "│  Gateway not  │" this takes off the left bar, then the right bar and the blanks before
  // it, then the two-space margin, leaving "Gateway not"; any deeper indentation is kept, and
  // joined_lines reads it through indent.
  std::string_view s = trim_right(strip_prefix(line, k_bar));
  if (s.ends_with(k_bar)) s = trim_right(s.substr(0, s.size() - k_bar.size()));
  return strip_prefix(s, "  ");
}

// Counts leading spaces; an empty or all-space line counts as 0.
std::size_t indent(std::string_view s) {
  return s.find_first_not_of(' ') == std::string_view::npos ? 0 : s.find_first_not_of(' ');
}

// The body's lines, with those the box width broke joined to the line before:
// a deeper indented line continues a list item, and a line that does not
// start with a capital after one that ends mid-sentence continues it.
std::vector<std::string> joined_lines(const std::vector<std::string_view>& body) {
  std::vector<std::string> out;
  // Starting as if after a blank means the first line never joins a previous one.
  bool after_blank = true;
  // The indentation of the line that began the current entry; continuation lines are measured
  // against it.
  std::size_t item_indent = 0;
  for (const auto raw : body) {
    // The trimmed text is what gets stored and tested, while raw keeps the indentation that indent
    // measures.
    const std::string_view text = trim_unicode(raw);
    if (text.empty()) {
      after_blank = true;
      continue;
    }
    const bool item = text.starts_with("- ");
    bool join = false;
    // A "- " item always starts a new line, and so does any line after a blank.
    if (!after_blank && !out.empty() && !item) {
      // out.back() is never empty here, because only non-empty text is ever appended.
      const char last = out.back().back();
      // "Eligible: 5" followed by "Missing requirements: 47" stays two lines because the next line
      // starts with a capital, while "Gateway not" followed by "running." becomes "Gateway not
      // running.".
      const bool sentence_goes_on =
          last != '.' && last != ':' && last != '!' && last != '?' && !(text.front() >= 'A' && text.front() <= 'Z');
      join = indent(raw) > item_indent || sentence_goes_on;
    }
    if (join) {
      out.back() += ' ';
      out.back() += text;
    } else {
      out.emplace_back(text);
      // item_indent changes only when a new line starts, so every continuation line is compared
      // with its first line.
      item_indent = indent(raw);
    }
    after_blank = false;
  }
  return out;
}

DoctorFinding finding(std::string title, const std::vector<std::string_view>& body) {
  const auto lines = joined_lines(body);
  DoctorFinding f{std::move(title), {}, std::nullopt, "info"};
  // Both "Fix:" and "Fix (pick one):" match, and every line after the first match belongs to the
  // fix, including lines such as "Verify: ...".
  const auto fix_at =
      std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Fix"); });
  f.text = join(std::span<const std::string>(lines.begin(), fix_at), "\n");
  if (fix_at != lines.end()) f.fix = join(std::span<const std::string>(fix_at, lines.end()), "\n");
  // Only the text before the fix is searched; CRITICAL outranks a fix, so a critical finding that
  // has a fix is still "critical".
  if (f.text.find("CRITICAL") != std::string::npos)
    f.level = "critical";
  else if (f.fix)
    f.level = "warning";
  return f;
}

}  // namespace

// A missing fix is written as JSON null, so every finding carries all four keys.
Json to_json(const DoctorReport& report) {
  Json findings = Json::array();
  for (const auto& f : report.findings) {
    findings.push_back(
        {{"title", f.title}, {"text", f.text}, {"fix", f.fix ? Json(*f.fix) : Json(nullptr)}, {"level", f.level}});
  }
  return Json{{"findings", std::move(findings)}, {"notes", report.notes}, {"plain", report.plain}};
}

DoctorReport read_doctor_report(std::string_view output) {
  // Stripping escape codes first keeps codes such as bold around a title from breaking the mark
  // and corner matches.
  const std::string text = strip_escape_sequences(output);
  const auto lines = split_lines(text);
  DoctorReport report;
  // Lines before the first opening mark, such as the banner, are never read.
  const auto start = std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return l.starts_with(k_open); });
  // Without the frame's opening there is nothing to read boxes from.
  if (start == lines.end()) {
    // Without a frame, plain is the whole output trimmed, and findings and notes stay empty.
    report.plain = trimmed(text);
    return report;
  }
  std::vector<std::string> plain;
  std::optional<std::string> title;
  std::vector<std::string_view> body;
  // Drops a blank line when plain is still empty or already ends in a blank, so there is never a
  // leading blank or two blanks in a row.
  const auto add_plain = [&](std::string_view line) {
    if (line.empty() && (plain.empty() || plain.back().empty())) return;
    plain.emplace_back(line);
  };
  for (auto it = start; it != lines.end(); ++it) {
    const std::string_view line = trim_right(*it);
    if (auto t = box_title(line)) {
      title = std::move(*t);
      body.clear();
      add_plain(*title);
      continue;
    }
    // A box-end line closes a box only while one is open; the blank added after it separates this
    // box from the next one in plain.
    if (title && line.starts_with(k_box_end)) {
      report.findings.push_back(finding(std::move(*title), body));
      title.reset();
      add_plain("");
      continue;
    }
    if (title) {
      // Blank frame lines such as "│      │" come out as "", which joined_lines treats as a break
      // between paragraphs.
      body.push_back(box_line(line));
      add_plain(box_line(line));
      continue;
    }
    // Lone bars between boxes are only spacing.
    if (line == k_bar || line.empty()) continue;
    // The opening and closing lines, and anything printed between boxes.
    const std::string_view note = trim_unicode(strip_prefix(strip_prefix(strip_prefix(line, k_open), k_close), k_bar));
    // The opening and closing lines still reach plain without their marks, but only lines printed
    // between boxes become notes.
    if (!line.starts_with(k_open) && !line.starts_with(k_close)) report.notes.emplace_back(note);
    add_plain(note);
  }
  // A box that is still open when the output ends becomes a finding too.
  if (title) report.findings.push_back(finding(std::move(*title), body));
  while (!plain.empty() && plain.back().empty()) plain.pop_back();
  report.plain = join(plain, "\n");
  return report;
}

}  // namespace tarnwick::diagnostics
