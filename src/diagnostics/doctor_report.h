#pragma once
// OpenClaw doctor's report read for the page. The doctor prints a banner of
// block letters, then one framed box per area ("◇  Gateway ──╮", "│ text │",
// "├──╯"), each a finding, often with its fix ("Fix: ..."), and closes with
// "└  Doctor complete.". A finding keeps its lines; a line that the frame's
// width broke is joined again.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tarnwick::diagnostics {

struct DoctorFinding {
  std::string title;
  std::string text;                // the finding's lines, joined with "\n"
  std::optional<std::string> fix;  // from its "Fix" line on, when it gives one
  std::string level;               // "critical" (it says CRITICAL), "warning" (it gives a fix) or "info"
  bool operator==(const DoctorFinding&) const = default;
};

struct DoctorReport {
  std::vector<DoctorFinding> findings;
  std::vector<std::string> notes;  // lines outside the boxes ("Run \"openclaw doctor --fix\" ...")
  std::string plain;               // the whole output without colours, banner and frame
};
Json to_json(const DoctorReport& report);

DoctorReport read_doctor_report(std::string_view output);

}  // namespace tarnwick::diagnostics
