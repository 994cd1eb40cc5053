// Fields and icons that read, light and dark, at 900 x 600: placeholders at
// 4.5:1 against their field, typed text and placeholders without the tracking
// of the label around them, and the icon-only buttons (the corner × of every
// dialog, a notice's ×) at 3:1, on the pages with a search or a form and in
// every dialog a user fills in. The measure first sees a planted fault of
// each kind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>

#include "support/openclaw_jobs.h"
#include "support/scratch.h"
#include "window/harness.h"
#include "window/page_steps.h"
#include "window/text_contrast.h"
#include "window/themed_windows.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void prepare_home(const fs::path& home) {
  write_text(home / ".openclaw/cron/jobs.json", k_openclaw_jobs);
  write_text(home / ".openclaw/skills/digest-mailer/SKILL.md",
             "---\nname: digest-mailer\ndescription: Sends the weekly digest\n---\n# Digest mailer\n");
}

// Where `root`, its parts (a dialog's body, footer and notice slot), its
// fields and every notice stand, and whether each field is what is drawn at
// its middle: what the reading of a picture of the window depends on.
constexpr const char* k_layout = R"JS(
  const root = document.querySelector(arguments[0]);
  if (!root) return null;
  const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.width, r.height].map(Math.round); };
  const fields = [...root.querySelectorAll('input, textarea')];
  const boxes = [root, ...root.children, ...fields, ...document.querySelectorAll('[data-toast-type]')].map(box);
  const hits = fields.map((f) => {
    const r = f.getBoundingClientRect();
    const at = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    return at === f || f.contains(at);
  });
  return { boxes, hits };
)JS";

constexpr char k_prefix[] = "field-reading";
class FieldReading : public ThemedWindows<k_prefix, prepare_home> {
 protected:
  // The placeholders below `root` as the window draws them, then its fields and icons.
  Json faults(const std::string& root) {
    s->execute(k_hide_caret);
    // The placeholders are read where their fields stand when the picture is
    // read, so the picture must show that layout: a notice arriving in a
    // dialog (the start-up scan's, say) moves its footer over the fields
    // above it. A reading counts once the layout is the same before the
    // picture and after the reading.
    Json all;
    int moves = 0;
    for (Json before = s->execute(k_layout, Json::array({root}));;) {
      nudge_paint(*s);
      const std::string png = s->get("screenshot").get<std::string>();
      all = s->execute_async(k_placeholder_reading, Json::array({png, root}));
      Json after = s->execute(k_layout, Json::array({root}));
      if (after == before) break;
      if (++moves > 20) {
        all = Json::array({"the layout of " + root + " keeps moving"});
        break;
      }
      before = std::move(after);
    }
    s->execute(k_show_caret);
    for (const Json& fault : s->execute(k_field_reading, Json::array({root}))) all.push_back(fault);
    return all;
  }
  // Once `root` stands still (a dialog's colours may still be moving in).
  Json settled_faults(const std::string& root) {
    s->wait_for(
        "return document.getAnimations().every((a) => a.playState !== 'running' || "
        "a.effect?.getTiming().iterations === Infinity)",
        5s);
    return faults(root);
  }
};

TEST_P(FieldReading, TheMeasureSeesAPlantedFaultOfEachKind) {
  ASSERT_TRUE(open_page(*s, "logs", 30s));
  s->execute(R"JS(
    const probe = document.createElement('div');
    probe.id = 'planted';
    probe.style.cssText = 'position:fixed;left:300px;top:200px;z-index:9999;background:#fff;padding:8px;width:300px';
    probe.innerHTML =
      '<input id="planted-pale" placeholder="pale text" style="background:#fff;font-size:14px">' +
      '<input id="planted-fine" placeholder="fine text" style="background:#fff;font-size:14px">' +
      '<label style="letter-spacing:0.1em">Name <input id="planted-tracked" style="background:#fff;letter-spacing:inherit"></label>' +
      '<button id="planted-icon" style="color:#cbd5e1;background:#fff"><svg width="16" height="16"><path d="M0 0L16 16"/></svg></button>';
    document.body.appendChild(probe);
    const sheet = document.createElement('style');
    sheet.id = 'planted-sheet';
    sheet.textContent = '#planted-pale::placeholder { color: #94a3b8 } #planted-fine::placeholder { color: #64748b }';
    document.head.appendChild(sheet);
  )JS");
  const Json seen = faults("#planted");
  s->execute("document.getElementById('planted').remove(); document.getElementById('planted-sheet').remove()");
  ASSERT_EQ(seen.size(), 3u) << seen.dump(1);
  EXPECT_NE(seen[0].get<std::string>().find("placeholder of planted-pale"), std::string::npos) << seen.dump(1);
  EXPECT_NE(seen[1].get<std::string>().find("planted-tracked letter-spaced"), std::string::npos) << seen.dump(1);
  EXPECT_NE(seen[2].get<std::string>().find("icon of planted-icon"), std::string::npos) << seen.dump(1);
}

TEST_P(FieldReading, SearchesAndFormsReadOnThePages) {
  WindowSize size(*s, 900, 600);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(open_page(*s, "skills", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=skills-search]')", 20s));
  EXPECT_EQ(settled_faults("[data-testid=page-area]"), Json::array());
  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=task-card]')", 20s)) << page_report(*s);
  EXPECT_EQ(settled_faults("[data-testid=page-area]"), Json::array());
  ASSERT_TRUE(open_page(*s, "channels", 30s));
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-channel]')", 20s)) << page_report(*s);
  click(*s, "[data-channel]");
  EXPECT_EQ(settled_faults("[data-testid=page-area]"), Json::array());
  screenshot(*s, shot("pages"));
}

TEST_P(FieldReading, TheDialogsFieldsAndCornerButtonsRead) {
  WindowSize size(*s, 900, 600);
  ASSERT_TRUE(size.reached);
  const auto measure = [&](const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog]')", 10s)) << page_report(*s);
    EXPECT_EQ(settled_faults("[role=dialog]"), Json::array());
    screenshot(*s, shot("dialog-" + what));
    close_with_escape(*s);
  };
  ASSERT_TRUE(open_page(*s, "scheduled", 30s));
  click(*s, "[data-testid=task-create]");
  measure("task");
  ASSERT_TRUE(open_page(*s, "ai", 30s));
  click(*s, "[data-testid=add-provider]");
  click(*s, "[role=dialog] [data-preset=openai]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[role=dialog] input[name=baseUrl]')", 5s));
  measure("provider");
  ASSERT_TRUE(open_page(*s, "cost", 30s));
  click(*s, "[data-testid=open-budget]");
  measure("budget");
  ASSERT_TRUE(open_page(*s, "skills", 30s));
  click(*s, "[data-testid=skills-command-install]");
  measure("skill-command");
  click(*s, "[data-testid=skills-open-store]");
  ASSERT_TRUE(s->wait_for("return !!document.querySelector('[data-testid=store-search]')", 10s));
  measure("store");
}

INSTANTIATE_TEST_SUITE_P(Themes, FieldReading, ::testing::Values(k_light, k_dark), theme_name);

}  // namespace
}  // namespace tarnwick::testing
