// Installs that fail for want of a network, in the real window: the skill
// store never calls a skill installed while its install runs, and a failed
// skill install (from the store or by command) and a failed OpenClaw install
// in the setup wizard each say in one line, in the page's language, what went
// wrong and what to do, with the tool's own lines folded away and free of
// terminal codes. The registries are a closed port on 127.0.0.1, so nothing
// leaves the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>

#include "support/scratch.h"
#include "support/skill_registry.h"
#include "window/harness.h"
#include "window/page_steps.h"

namespace tarnwick::testing {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The error notice that names the skill, as a selector.
const std::string k_failure = "[data-toast-type=error]";

// The lines the notice shows a user (its folded lines are not drawn), what its fold
// holds, whether the fold is open and whether it counts down to vanish.
Json failure_notice(WindowSession& s) {
  return s.execute(R"JS(
    const t = document.querySelector('[data-toast-type=error]');
    if (!t) return null;
    const d = t.querySelector('[data-testid=toast-details]');
    const lines = (e) => e.innerText.split('\n').map((l) => l.trim()).filter(Boolean);
    return { shown: lines(t), message: t.querySelector('p').textContent,
             fold: d ? d.querySelector('pre').textContent : null, open: d ? d.open : null,
             counts_down: !!t.querySelector('[data-testid=toast-countdown]') };
  )JS");
}

// Watches, from now on, every state the page passes through: whether the
// store ever calls the skill installed, whether its button waits with a
// spinner, and the placeholder card as first drawn (its text, the actions it
// leaves enabled).
void watch_the_install(WindowSession& s, const std::string& id) {
  s.execute(R"JS(
    const id = arguments[0];
    const seen = { installed: false, waiting: false, placeholder: null };
    window.__installSeen = seen;
    const look = () => {
      if (document.querySelector(`[data-testid="store-installed-${id}"]`)) seen.installed = true;
      const b = document.querySelector(`[data-testid="store-install-${id}"]`);
      if (b && b.disabled && b.textContent === 'Installing...' && b.querySelector('.animate-spin')) seen.waiting = true;
      const card = document.querySelector(`[data-testid="skill-card-${id}"][data-status=installing]`);
      if (card && !seen.placeholder) {
        seen.placeholder = { text: card.querySelector(`[data-testid="skill-desc-${id}"]`).textContent,
                             enabled: [...card.querySelectorAll('button')].filter((x) => !x.disabled).length };
      }
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    look();
  )JS",
            Json::array({id}));
}

constexpr const char* k_refused_en =
    "The skill note-taker was not installed: The ClawHub registry refused the connection or didn't answer. Check the "
    "network connection or the proxy settings, then try again";

// The store lists the stand-in registry's skills; then the registry goes away
// (its port refuses), and an install from the store, and one by command, fail
// as they fail without a network. In English, at 900 x 600.
TEST(InstallFailureWindow, TheStoreWaitsWhileASkillInstallsAndItsFailureStaysNamedUntilClosed) {
  TARNWICK_REQUIRE_PEERS(peers);
  TARNWICK_REQUIRE_CLAWHUB(clawhub);
  auto registry = std::make_unique<SkillRegistry>();
  WindowSession s("install-failure-skill", {"CLAWHUB_REGISTRY=" + registry->base_url(), "CLAWHUB_DISABLE_TELEMETRY=1"},
                  [&](const fs::path& home) {
                    const fs::path bin = home / ".local" / "bin";
                    fs::create_directories(bin);
                    fs::create_symlink(peers.node_bin_dir / "node", bin / "node");
                    link_clawhub(home, clawhub);
                  });
  WindowSize size(s, 900, 600);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=frame]')", 15s));
  choose_language(s, "en-US");
  ASSERT_TRUE(open_page(s, "skills", 15s));

  click(s, "[data-testid=skills-open-store]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-testid=store-install-note-taker]')", 60s))
      << page_report(s);
  registry.reset();

  watch_the_install(s, "note-taker");
  click(s, "[data-testid=store-install-note-taker]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-toast-type=error]')", 120s)) << page_report(s);
  const Json seen = s.execute("return window.__installSeen");
  EXPECT_EQ(seen["installed"], false) << "the store called the skill installed while its install ran";
  EXPECT_EQ(seen["waiting"], true) << seen.dump();
  ASSERT_TRUE(seen["placeholder"].is_object()) << seen.dump();
  EXPECT_EQ(seen["placeholder"]["text"], "Installing...");
  EXPECT_EQ(seen["placeholder"]["enabled"], 0);
  // The failure puts the store's button back (once the install's end has reached the
  // store, which may come just after the notice); the skill is not on the page.
  EXPECT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=store-install-note-taker]')?.textContent === 'Install'"))
      << s.execute("return document.querySelector('[data-testid=store-install-note-taker]')?.textContent").dump();
  EXPECT_EQ(s.execute("return !!document.querySelector('[data-testid=skill-card-note-taker]')"), false);

  Json notice = failure_notice(s);
  EXPECT_EQ(notice["message"], k_refused_en);
  // Drawn: the line and the fold's summary, nothing of the tool's own lines.
  EXPECT_EQ(notice["shown"], Json::array({k_refused_en, "Show the tool's output"})) << notice.dump();
  EXPECT_EQ(notice["open"], false);
  EXPECT_EQ(notice["counts_down"], false);
  const std::string fold = notice["fold"].get<std::string>();
  EXPECT_NE(fold.find("ECONNREFUSED"), std::string::npos) << fold;
  EXPECT_EQ(fold.find('\x1b'), std::string::npos) << fold;
  screenshot(s, "install-failure-store-900x600-en.png");

  // The fold opens on a click and the notice closes on its button; the store stays open meanwhile.
  click(s, k_failure + " [data-testid=toast-details] summary");
  ASSERT_TRUE(s.wait_for(
      "return document.querySelector('[data-toast-type=error] [data-testid=toast-details]')?.open === true"));
  screenshot(s, "install-failure-store-output-900x600-en.png");
  click(s, k_failure + " button[aria-label='Close notification']");
  ASSERT_TRUE(s.wait_for("return !document.querySelector('[data-toast-type=error]')"));
  EXPECT_EQ(s.execute("return !!document.querySelector('[data-testid=skill-store]')"), true);

  // By command: the same line, and the dialog stays open with the command.
  close_with_escape(s, "[data-testid=skill-store]");
  click(s, "[data-testid=skills-command-install]");
  type_into(s, "[data-testid=skill-command-input]", "note-taker");
  click(s, "[data-testid=skill-command-install]");
  ASSERT_TRUE(s.wait_for("return !!document.querySelector('[data-toast-type=error]')", 120s)) << page_report(s);
  notice = failure_notice(s);
  EXPECT_EQ(notice["message"], k_refused_en);
  EXPECT_EQ(notice["counts_down"], false);
  EXPECT_EQ(s.execute("return document.querySelector('[data-testid=skill-command-input]')?.value"), "note-taker");
  screenshot(s, "install-failure-command-900x600-en.png");
}

// The wizard's install runs the real npm against a registry on a closed port
// of 127.0.0.1 (as a machine without a network fails): its red box says so in
// one line, in Chinese, with npm's lines folded. Dark, at 900 x 600.
TEST(InstallFailureWindow, TheWizardSaysTheNpmRegistryCannotBeReachedAndFoldsNpmsLines) {
  TARNWICK_REQUIRE_PEERS(peers);
  const int closed = free_loopback_port();
  std::vector<std::string> env = k_dark.env;
  env.push_back("PATH=" + peers.node_bin_dir.string() + ":/usr/bin:/bin");
  WindowSession s("install-failure-wizard", env, [&](const fs::path& home) {
    // npm installs into the scratch home only, from a registry that refuses.
    write_text(home / ".npmrc", "prefix=" + (home / ".npm-global").string() + "\nregistry=http://127.0.0.1:" +
                                    std::to_string(closed) + "/\nfetch-retries=0\nupdate-notifier=false\n");
  });
  WindowSize size(s, 900, 600);
  ASSERT_TRUE(size.reached);
  ASSERT_TRUE(s.wait_for("return document.querySelector('[data-testid=setup-wizard]')?.dataset.state === 'ready'", 30s))
      << page_report(s);
  ASSERT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=wizard-env-node]')?.dataset.state === 'ok'", 30s));

  // Every value the bar shows while npm fails: only the steps' own, no made-up climb.
  s.execute(R"JS(
    const seen = new Set();
    window.__progressSeen = seen;
    const look = () => {
      const v = document.querySelector('[data-testid=wizard-progress-value]');
      if (v) seen.add(v.textContent);
    };
    new MutationObserver(look).observe(document.body, { subtree: true, childList: true, characterData: true });
  )JS");
  click(s, "[data-testid=wizard-install]");
  ASSERT_TRUE(
      s.wait_for("return document.querySelector('[data-testid=wizard-notice]')?.dataset.tone === 'error'", 180s))
      << page_report(s);
  EXPECT_EQ(s.execute("return [...window.__progressSeen].filter((v) => v !== '5%' && v !== '15%')"), Json::array());
  EXPECT_EQ(s.execute("return window.__progressSeen.has('15%')"), true);
  const Json box = s.execute(R"JS(
    const n = document.querySelector('[data-testid=wizard-notice]');
    const log = n.querySelector('[data-testid=wizard-notice-log]');
    const lines = n.innerText.split('\n').map((l) => l.trim()).filter(Boolean);
    return { text: n.querySelector('[data-testid=wizard-notice-text]').textContent, shown: lines,
             log: log ? log.querySelector('pre').textContent : null, open: log ? log.open : null };
  )JS");
  const std::string cause = "npm 软件源拒绝了连接或没有回应。请检查网络连接或代理设置后重试";
  EXPECT_EQ(box["text"], cause) << box.dump();
  EXPECT_EQ(box["shown"], Json::array({"错误", cause, "查看工具输出"})) << box.dump();
  EXPECT_EQ(box["open"], false);
  ASSERT_TRUE(box["log"].is_string()) << box.dump();
  const std::string log = box["log"].get<std::string>();
  EXPECT_NE(log.find("npm error code ECONNREFUSED"), std::string::npos) << log;
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  screenshot(s, "install-failure-wizard-900x600-dark.png");
  click(s, "[data-testid=wizard-notice-log] summary");
  ASSERT_TRUE(s.wait_for("return document.querySelector('[data-testid=wizard-notice-log]')?.open === true"));
  screenshot(s, "install-failure-wizard-output-900x600-dark.png");
  // Nothing was installed anywhere but the scratch home.
  EXPECT_FALSE(fs::exists(s.home() / ".npm-global" / "lib" / "tarnwick-openclaw" / "node_modules" / "openclaw"));
}

}  // namespace
}  // namespace tarnwick::testing
