/*
 * Checks read_doctor_report against a recorded doctor run kept in the source tree's fixtures, and
 * against short inline outputs. The first test compares whole findings, covering rejoined wrapped
 * lines, the split between text and fix, the levels, and the notes. The second test checks that
 * the plain text loses its banner, frame and escape codes, and that output without a frame is
 * passed through as it is.
 */
#include "diagnostics/doctor_report.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_system.h"
#include "support/build_paths.h"

namespace tarnwick::diagnostics {
namespace {

// What `openclaw doctor` 2026.3.13 printed in a home without a state folder
// (tests/fixtures/doctor/report.txt): banner, ten boxes, closing lines.
std::string recorded_report() {
  // The path starts from the build-time source directory, so the test can find the fixture from
  // any working directory.
  const auto path = std::filesystem::path(TARNWICK_BUILD_SOURCE_DIR) / "tests" / "fixtures" / "doctor" / "report.txt";
  return platform::real_file_system().read(path.string()).value();
}

TEST(DoctorReport, EachBoxIsAFindingWithItsFix) {
  const DoctorReport report = read_doctor_report(recorded_report());
  // ASSERT stops the test when the count is wrong, so the later uses of [4] and [8] stay in range.
  ASSERT_EQ(report.findings.size(), 10u);
  const std::vector<DoctorFinding> first = {
      {"Gateway", "gateway.mode is unset; gateway start will be blocked.",
       "Fix: run openclaw configure and set Gateway mode (local/remote).\n"
       "Or set directly: openclaw config set gateway.mode local\n"
       "Missing config: run openclaw setup first.",
       "warning"},
      // A line the box broke is one line again.
      {"Gateway auth",
       "Gateway auth is off or missing a token. Token auth is now the recommended default (including loopback).",
       std::nullopt, "info"},
      {"State integrity",
       "- CRITICAL: state directory missing (~/.openclaw). Sessions, credentials, logs, and config are stored there.",
       std::nullopt, "critical"},
  };
  // Compares the first three findings in order, field by field, through the defaulted operator==.
  EXPECT_EQ(std::vector<DoctorFinding>(report.findings.begin(), report.findings.begin() + 3), first);
  // Lines of figures stay lines.
  EXPECT_EQ(report.findings[4].text, "Eligible: 5\nMissing requirements: 47\nBlocked by allowlist: 0");
  const DoctorFinding& memory = report.findings[8];
  EXPECT_EQ(memory.title, "Memory search");
  EXPECT_EQ(memory.level, "warning");
  // The fix runs from its "Fix (pick one):" line to the end of the box; the list items and the
  // closing "Verify" line stay on separate lines.
  EXPECT_EQ(memory.fix,
            "Fix (pick one):\n"
            "- Set OPENAI_API_KEY, GEMINI_API_KEY, VOYAGE_API_KEY, or MISTRAL_API_KEY in your environment\n"
            "- Configure credentials: openclaw configure --section model\n"
            "- For local embeddings: configure agents.defaults.memorySearch.provider and local model path\n"
            "- To disable: openclaw config set agents.defaults.memorySearch.enabled false\n"
            "Verify: openclaw memory status --deep");
  // Only the line printed between boxes is a note; the opening and closing lines are not.
  EXPECT_EQ(report.notes, std::vector<std::string>{"Run \"openclaw doctor --fix\" to apply changes."});
}

TEST(DoctorReport, ThePlainTextHasNoBannerFrameOrColour) {
  const DoctorReport report = read_doctor_report(
      "\x1b[35m▄▄▄\x1b[39m\n██░▄▄\n   🦞 OPENCLAW 🦞  \n \n┌  OpenClaw doctor\n│\n"
      "◇  \x1b[1mGateway\x1b[22m ───╮\n│               │\n│  Gateway not  │\n"
      "│  running.     │\n├───────────────╯\n│\n└  Doctor complete.\n");
  // Traced through the input: the opening text, then the title, then a blank from the empty frame
  // line, then the two body lines, then a blank after the box end, then the closing text; the lone
  // bars add nothing.
  EXPECT_EQ(report.plain, "OpenClaw doctor\nGateway\n\nGateway not\nrunning.\n\nDoctor complete.");
  ASSERT_EQ(report.findings.size(), 1u);
  EXPECT_EQ(report.findings[0], (DoctorFinding{"Gateway", "Gateway not running.", std::nullopt, "info"}));
  // Re-reads the recorded report once for each piece that must not appear in its plain text.
  for (const std::string_view frame : {"│", "╮", "╯", "─", "█", "\x1b", "🦞"}) {
    EXPECT_EQ(read_doctor_report(recorded_report()).plain.find(frame), std::string::npos) << frame;
  }
  // Output without the frame (a failure line) is shown as it is.
  EXPECT_EQ(read_doctor_report("Doctor failed: Error: EACCES\n").plain, "Doctor failed: Error: EACCES");
  EXPECT_TRUE(read_doctor_report("Doctor failed: Error: EACCES\n").findings.empty());
}

}  // namespace
}  // namespace tarnwick::diagnostics
