/*
 * Tests the cost report built from session transcripts. The helpers write JSONL transcripts of
 * assistant usage records into the scratch home's sessions folder, scan it with
 * scan_sessions_folder, and pass the scanned files, a price table from the configuration and a
 * CostQuery to cost_report. The tests check summary totals, top models and sessions, analytics
 * breakdowns, and daily, weekly and monthly trends under a chosen zone offset. Scanned transcripts
 * are cached globally by path, so any test that rewrites a file of the same name calls
 * forget_scanned_transcripts first. The last tests go through compute_cost_summary and
 * get_cost_analytics, which use the saved configuration and the real clock.
 */
#include "cost/cost_report.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>

#include "chat/session_store.h"
#include "config/provider_models.h"
#include "support/build_paths.h"
#include "support/log_capture.h"
#include "support/scratch.h"
#include "util/text.h"
#include "util/utc_time.h"

namespace tarnwick::cost {
namespace {

using testing::read_text;
using testing::ScratchHome;
using testing::write_text;

namespace fs = std::filesystem;

// 2026-03-31T17:30:00Z: 01:30 on April 1st in a zone eight hours east.
constexpr std::int64_t k_now = 1774978200000;
// Every time here is in epoch milliseconds, like k_now and the stamps the scanner parses.
constexpr std::int64_t k_hour = 3600 * 1000;
constexpr std::int64_t k_day = 24 * k_hour;

// Formats the stamp written into records and headers; tests compare report timestamps against this
// same text.
std::string stamp(std::int64_t ms) { return *rfc3339_utc_from_ms(ms); }

// One assistant message's record.
struct Usage {
  std::optional<std::int64_t> at;  // none: no timestamp
  std::string provider = "openai", model = "gpt-4o";
  // The field order matters because cases build a Usage positionally: {at, provider, model, input,
  // output, cache_read, cache_write, total}.
  std::uint64_t input = 0, output = 0, cache_read = 0, cache_write = 0;
  std::optional<double> total;  // usage.cost.total
};

// Builds one JSONL record in the camelCase usage keys the scanner reads. cost.total is written
// only when total is set, and the timestamp only when at is set, which makes an untimed record.
std::string line(const Usage& u) {
  Json usage = {{"input", u.input}, {"output", u.output}, {"cacheRead", u.cache_read}, {"cacheWrite", u.cache_write}};
  if (u.total) usage["cost"] = {{"input", 0}, {"total", *u.total}};
  Json record = {{"type", "message"}, {"id", "m"}};
  if (u.at) record["timestamp"] = stamp(*u.at);
  record["message"] = {{"role", "assistant"}, {"provider", u.provider}, {"model", u.model}, {"usage", usage}};
  return record.dump() + "\n";
}

// A session header; the scanner takes the id of the first such record as the session id instead of
// the file name.
std::string header(const std::string& id, std::int64_t at) {
  return Json({{"type", "session"}, {"version", 3}, {"id", id}, {"timestamp", stamp(at)}}).dump() + "\n";
}

// Prices per million: input, output, cache read, cache write.
config::Document provider(const std::string& model, double in, double out, double cache_read = 0,
                          double cache_write = 0) {
  // One provider entry whose single model carries the four per-million prices; prices_from_config
  // keys them by provider name and model id.
  return {{"models",
           {{{"id", model},
             {"cost", {{"input", in}, {"output", out}, {"cacheRead", cache_read}, {"cacheWrite", cache_write}}}}}}};
}

// Each test writes into the sessions folder of its own ScratchHome and prices from the config
// member, which a test may change before calling report.
class Cost : public ::testing::Test {
 protected:
  fs::path folder() const { return chat::sessions_dir(); }
  void transcript(const std::string& name, const std::string& text) { write_text(folder() / name, text); }
  // Scans the folder, then reports at k_now. By default the zone is eight hours east at every
  // instant, and with days left empty the period's own length is used.
  CostReport report(
      const std::string& period, std::optional<std::uint32_t> days = std::nullopt,
      ZoneOffset zone = [](std::int64_t) { return 8 * 3600; }) {
    const ScannedFolder scanned = scan_sessions_folder(folder().string());
    return cost_report(scanned.files, prices_from_config(config), CostQuery{period, k_now, days, std::move(zone)});
  }
  ScratchHome home;
  // gpt-4o under openai costs 3 input, 15 output, 0.3 cache read and 3.75 cache write per million
  // tokens.
  config::Document config = {{"models", {{"providers", {{"openai", provider("gpt-4o", 3, 15, 0.3, 3.75)}}}}}};
};

TEST_F(Cost, SumsWhatEachTranscriptRecorded) {
  // 100 KiB is longer than the scanner's 64 KiB read chunk, so this line must span several reads.
  const std::string long_text(100 * 1024, 'x');
  const std::string long_user = Json({{"type", "message"},
                                      {"timestamp", stamp(k_now - k_hour)},
                                      {"message", {{"role", "user"}, {"content", long_text}}}})
                                    .dump() +
                                "\n";
  // tokens is the expected totalTokens, which counts input and output but not cache tokens;
  // unpriced is the expected flag on the first top model.
  struct Case {
    const char* what;
    std::string text;
    std::uint64_t tokens;
    double cost;
    bool unpriced = false;
    std::string id = "t";
  };
  // Worked figures: cache only is 1M x 0.3 plus 2M x 3.75 = 7.8 with 0 tokens. In the window case
  // the record one second before the week's start is dropped, while the untimed and the future
  // ones count: 1M in x 3 plus 1M out x 15 = 18. Numbers like 12.0 or -1 fail the whole-number
  // read and count 0. Two recorded costs of 1e308 clamp to the largest double, and two maximum
  // counts saturate instead of wrapping while their costs add to 1.
  const Case cases[] = {
      {"priced from openclaw.json: 2M in x 3 + 1M out x 15",
       line({k_now - k_hour, "openai", "gpt-4o", 2'000'000, 1'000'000}), 3'000'000, 21},
      {"a configured price wins over the agent's own cost",
       line({k_now - k_hour, "openai", "gpt-4o", 2'000'000, 1'000'000, 0, 0, 0.5}), 3'000'000, 21},
      {"and over the 0 it records for a model it had no price for",
       line({k_now - k_hour, "openai", "gpt-4o", 2'000'000, 1'000'000, 0, 0, 0}), 3'000'000, 21},
      {"cache only: priced, no tokens", line({k_now - k_hour, "openai", "gpt-4o", 0, 0, 1'000'000, 2'000'000}), 0,
       0.3 + 7.5},
      {"a model without a price costs nothing and says so", line({k_now - k_hour, "relay", "mystery", 1000, 1000}),
       2000, 0, true},
      {"unpriced but the agent priced it", line({k_now - k_hour, "relay", "mystery", 1000, 1000, 0, 0, 0.25}), 2000,
       0.25},
      {"unpriced, and the agent recorded 0", line({k_now - k_hour, "relay", "mystery", 1000, 1000, 0, 0, 0}), 2000, 0,
       true},
      {"the header names the session even before the period",
       header("s-head", k_now - 40 * k_day) + line({k_now - k_hour, "openai", "gpt-4o", 1'000'000, 0}), 1'000'000, 3,
       false, "s-head"},
      {"one second before the start is out, no time and tomorrow are in",
       line({k_now - 7 * k_day - 1000, "openai", "gpt-4o", 1'000'000}) +
           line({std::nullopt, "openai", "gpt-4o", 0, 1'000'000}) +
           line({k_now + k_day, "openai", "gpt-4o", 1'000'000}),
       2'000'000, 18},
      {"a partly written last line is left out",
       line({k_now - k_hour, "openai", "gpt-4o", 1'000'000}) + R"({"type":"message","message":{"usage":{"input":5)",
       1'000'000, 3},
      {"a line of 100 KB is read like any other",
       long_user + line({k_now - k_hour, "openai", "gpt-4o", 1'000'000}) + long_user, 1'000'000, 3},
      {"counts that are not whole numbers count nothing",
       R"({"type":"message","message":{"provider":"openai","model":"gpt-4o","usage":{"input":12.0,"output":-1}}})"
       "\n",
       0, 0},
      // Odd stored numbers: no negative or infinite money, no wrapped counts.
      {"a negative recorded cost is no price", line({k_now - k_hour, "relay", "mystery", 1000, 0, 0, 0, -50}), 1000, 0,
       true},
      {"a negative recorded cost of a priced model: the table prices it",
       line({k_now - k_hour, "openai", "gpt-4o", 1'000'000, 0, 0, 0, -50}), 1'000'000, 3},
      {"two recorded costs of 1e308 stay a number",
       line({k_now - k_hour, "relay", "mystery", 0, 0, 0, 0, 1e308}) +
           line({k_now - k_hour, "relay", "mystery", 0, 0, 0, 0, 1e308}),
       0, std::numeric_limits<double>::max()},
      {"token counts stop at the largest count",
       line({k_now - k_hour, "relay", "mystery", std::numeric_limits<std::uint64_t>::max(), 0, 0, 0, 0.5}) +
           line({k_now - k_hour, "relay", "mystery", std::numeric_limits<std::uint64_t>::max(), 0, 0, 0, 0.5}),
       std::numeric_limits<std::uint64_t>::max(), 1},
      {"input_tokens when input is no count",
       R"({"type":"message","message":{"provider":"openai","model":"gpt-4o","usage":{"input":"x","input_tokens":1000000}}})"
       "\n",
       1'000'000, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Clears the previous case's transcript so only this case's file is counted.
    fs::remove_all(folder());
    forget_scanned_transcripts();  // each case's file has the same name
    transcript("t.jsonl", c.text);
    const Json s = report("week").summary;
    EXPECT_EQ(s["totalTokens"], c.tokens);
    EXPECT_DOUBLE_EQ(s["totalCost"].get<double>(), c.cost);
    // A case with neither tokens nor cost counts no session, yet its model still appears in
    // topModels.
    const bool counted = c.tokens != 0 || c.cost != 0;
    EXPECT_EQ(s["sessionCount"], counted ? 1 : 0);
    ASSERT_EQ(s["topSessions"].size(), counted ? 1u : 0u);
    if (counted) {
      EXPECT_EQ(s["topSessions"][0]["id"], c.id);
    }
    ASSERT_FALSE(s["topModels"].empty());
    EXPECT_EQ(s["topModels"][0]["unpriced"], c.unpriced);
  }
}

TEST_F(Cost, AnEmptyOrMissingFolderAnswersZeros) {
  // Runs first with no folder at all, then with a folder whose only file, sessions.json, is not a
  // transcript.
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists);
    if (exists) write_text(folder() / "sessions.json", "{}");
    const Json s = report("quarter").summary;
    EXPECT_EQ(s["period"], "quarter");
    EXPECT_EQ(s["startDate"], "2026-03-01T17:30:00+00:00");  // 30 days
    EXPECT_EQ(s["endDate"], "2026-03-31T17:30:00+00:00");
    EXPECT_EQ(s["totalCost"], 0.0);
    EXPECT_EQ(s["totalTokens"], 0);
    EXPECT_EQ(s["sessionCount"], 0);
    EXPECT_EQ(s["averageCostPerSession"], 0.0);
    EXPECT_EQ(s["topModels"], Json::array());
    EXPECT_EQ(s["topSessions"], Json::array());
  }
}

TEST_F(Cost, TwelveSessionsListTheTenDearestAndCountAll) {
  // Sessions s01 to s12 spend 1M to 12M input tokens at 3 each, so s04 is the tenth dearest after
  // the archived one and s12 to s05.
  for (int i = 1; i <= 12; ++i) {
    transcript(fmt::format("s{:02}.jsonl", i),
               line({k_now - k_hour, "openai", "gpt-4o", static_cast<std::uint64_t>(i) * 1'000'000}));
  }
  // A reset archive counts under the id before .jsonl: 100M tokens at 3 give 300, the dearest
  // session.
  transcript("archived.jsonl.reset.2026-03-30T10-00-00.000Z", line({k_now - k_hour, "openai", "gpt-4o", 100'000'000}));
  // A model without a configured price, which the agent priced itself.
  transcript("gone.jsonl.deleted.2026-03-30T10-00-00Z", line({k_now - k_hour, "relay", "mystery", 0, 0, 0, 0, 1}));
  // Neither a transcript nor an archive of one: a backup, a lock, another extension.
  for (const char* other :
       {"s01.jsonl.bak", "s01.jsonl.lock", "s01.JSONL", "s01.jsonl.reset.yesterday", "sessions.json"}) {
    // counted_transcript_id rejects each of these: the suffix is no archive time, the extension is
    // upper case, or the name lacks .jsonl. Their 999M tokens would show in the totals if any were
    // counted.
    transcript(other, line({k_now - k_hour, "openai", "gpt-4o", 999'000'000}));
  }
  const Json s = report("day").summary;
  EXPECT_EQ(s["sessionCount"], 14);
  EXPECT_EQ(s["totalTokens"], 178'000'000u);  // 1 + ... + 12 million, and the reset one's 100 million
  // 78M tokens x 3 = 234, plus 300 for the reset archive and the 1 the agent recorded for the
  // deleted one.
  EXPECT_DOUBLE_EQ(s["totalCost"].get<double>(), 78 * 3 + 300 + 1);
  ASSERT_EQ(s["topSessions"].size(), 10u);
  EXPECT_EQ(s["topSessions"][0]["id"], "archived");
  EXPECT_EQ(s["topSessions"][1]["id"], "s12");
  EXPECT_EQ(s["topSessions"][9]["id"], "s04");
  EXPECT_EQ(s["topSessions"][1]["timestamp"], stamp(k_now - k_hour));
  EXPECT_DOUBLE_EQ(s["averageCostPerSession"].get<double>(), (78 * 3 + 300 + 1) / 14.0);
}

TEST_F(Cost, ModelsAreSummedOverThePeriodAndAcrossProviders) {
  // The same model id under a second provider, priced at 1 and 1, is kept as a separate row.
  config["models"]["providers"]["relay"] = provider("gpt-4o", 1, 1);
  transcript("a.jsonl", line({k_now - k_hour, "openai", "gpt-4o", 1'000'000}) +
                            line({k_now - 2 * k_hour, "relay", "gpt-4o", 1'000'000}) +
                            line({k_now - 3 * k_hour, "openai", "gpt-4o", 0, 0}));
  transcript("b.jsonl",
             line({k_now - k_hour, "openai", "gpt-4o", 0, 1'000'000}) + line({k_now - k_hour, "x", "free", 5, 5}));
  // Passes 30 days explicitly instead of the week's own length.
  const CostReport r = report("week", 30);
  const Json& models = r.summary["topModels"];
  // Rows sort by cost: openai gpt-4o with 1M in (3) plus 1M out (15) = 18 over two files, then
  // relay with 1, then the unpriced free model with 5 + 5 tokens.
  ASSERT_EQ(models.size(), 3u);
  EXPECT_EQ(
      models[0],
      Json({{"model", "gpt-4o"}, {"provider", "openai"}, {"tokens", 2'000'000}, {"cost", 18.0}, {"unpriced", false}}));
  EXPECT_EQ(models[1]["provider"], "relay");
  EXPECT_EQ(models[2], Json({{"model", "free"}, {"provider", "x"}, {"tokens", 10}, {"cost", 0.0}, {"unpriced", true}}));
  const Json& breakdown = r.analytics["breakdown"];
  // byModel merges providers, so gpt-4o is 18 + 1 = 19, while bySession gives a 3 + 1 = 4 and b
  // 15.
  EXPECT_EQ(breakdown["byModel"], Json({{"free", 0.0}, {"gpt-4o", 19.0}}));
  EXPECT_EQ(breakdown["byProvider"], Json({{"openai", 18.0}, {"relay", 1.0}, {"x", 0.0}}));
  EXPECT_EQ(breakdown["bySession"], Json({{"a", 4.0}, {"b", 15.0}}));
  EXPECT_EQ(r.analytics["unpricedModels"], Json::array({"free"}));
  // 16:30, 15:30 and 14:30 UTC are 00, 23 and 22 o'clock eight hours east.
  EXPECT_EQ(breakdown["byTimeOfDay"], Json({{"00", 18.0}, {"22", 0.0}, {"23", 1.0}}));
}

TEST_F(Cost, TrendsFollowTheLocalDaysOfTheRecords) {
  const std::int64_t april_first = 1774972800000;  // 2026-03-31T16:00:00Z, midnight eight hours east
  // The five recorded costs are powers of two, so every sum below shows which records fell into
  // which bucket.
  transcript("a.jsonl", line({april_first + 30 * 60 * 1000, "x", "m", 0, 0, 0, 0, 1}) +        // April 1st 00:30
                            line({april_first - 30 * 60 * 1000, "x", "m", 0, 0, 0, 0, 2}) +    // March 31st 23:30
                            line({april_first - 2 * k_day, "x", "m", 0, 0, 0, 0, 4}) +         // March 30th 00:00
                            line({april_first - 2 * k_day - 1000, "x", "m", 0, 0, 0, 0, 8}) +  // March 29th, before
                            line({std::nullopt, "x", "m", 0, 0, 0, 0, 16}));                   // no day at all
  struct Case {
    const char* what;
    std::uint32_t days;
    ZoneOffset zone;
    Json daily, weekly, monthly, next_day;
  };
  const ZoneOffset east8 = [](std::int64_t) { return 8 * 3600; };
  // The zone went from +07:00 to +08:00 at 2026-03-31T12:00:00Z.
  const ZoneOffset shifted = [](std::int64_t s) { return s < 1774958400 ? 7 * 3600 : 8 * 3600; };
  // With east8 and 3 days, daily runs oldest first: 4, 2, 1; the 8 falls before the window and the
  // untimed 16 is in no day. With shifted, the two records before the change get +07:00 and land
  // in the oldest of 4 days, giving 4 + 8 = 12. With 9 days, the last seven days hold 15 and the
  // two earlier days form a first week of 0. nextDay is the window's total divided by its days,
  // and nextMonth is 30 times that.
  const Case cases[] = {
      {"three local days over a month's end", 3, east8, {4.0, 2.0, 1.0}, {7.0}, {6.0, 1.0}, 7.0 / 3},
      {"the zone's offset at each record", 4, shifted, {12.0, 0.0, 2.0, 1.0}, {15.0}, {14.0, 1.0}, 15.0 / 4},
      {"weeks are counted back from today",
       9,
       east8,
       {0, 0, 0, 0, 0, 8.0, 4.0, 2.0, 1.0},
       {0.0, 15.0},
       {14.0, 1.0},
       15.0 / 9},
      {"no days, no forecast", 0, east8, Json::array(), Json::array(), Json::array(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Json a = report("month", c.days, c.zone).analytics;
    EXPECT_EQ(a["trends"]["daily"], c.daily);
    EXPECT_EQ(a["trends"]["weekly"], c.weekly);
    EXPECT_EQ(a["trends"]["monthly"], c.monthly);
    if (c.next_day.is_null()) {
      EXPECT_TRUE(a["predictions"]["nextDay"].is_null());
    } else {
      EXPECT_DOUBLE_EQ(a["predictions"]["nextDay"].get<double>(), c.next_day.get<double>());
      EXPECT_DOUBLE_EQ(a["predictions"]["nextMonth"].get<double>(), 30 * c.next_day.get<double>());
    }
    // No case here produces a confidence.
    EXPECT_TRUE(a["predictions"]["confidence"].is_null());
  }
  // A request far beyond the limit is cut to k_max_days daily entries.
  EXPECT_EQ(report("month", 4'000'000'000u).analytics["trends"]["daily"].size(), k_max_days);
}

TEST_F(Cost, PricesComeOnlyFromModelsThatCarryThem) {
  const auto doc = config::parse_document(R"({"models":{"providers":{
    "a":{"models":[{"id":"m1","cost":{"input":2,"output":-1.5}},{"id":"m2"},{"id":"m3","cost":"cheap"},{"cost":{"input":1}}]},
    "b":{"models":"none"},"c":7}}})");
  ASSERT_TRUE(doc.has_value());
  const PriceTable prices = prices_from_config(*doc);
  // Only m1 and m3 are kept: a cost that is not an object still gives an entry with zero prices,
  // while a model without a cost, a model without an id, a models value that is not an array and a
  // provider that is not an object give none.
  ASSERT_EQ(prices.size(), 2u);
  EXPECT_EQ(prices.at({"a", "m1"}).input, 2);
  // A negative price is stored as it stands.
  EXPECT_EQ(prices.at({"a", "m1"}).output, -1.5);
  EXPECT_EQ(prices.at({"a", "m3"}).input, 0);
  // A document that is not an object gives an empty table.
  EXPECT_TRUE(prices_from_config(config::Document::array()).empty());
}

TEST_F(Cost, ASecondCallReadsOnlyWhatChanged) {
  for (int i = 0; i < 3; ++i)
    transcript(fmt::format("s{}.jsonl", i), line({k_now - k_hour, "openai", "gpt-4o", 1'000'000}));
  // A first scan reads all three files.
  EXPECT_EQ(scan_sessions_folder(folder().string()).read, 3u);
  transcript("s1.jsonl",
             line({k_now - k_hour, "openai", "gpt-4o", 1'000'000}) + line({k_now, "openai", "gpt-4o", 1'000'000}));
  fs::remove(folder() / "s2.jsonl");
  const ScannedFolder again = scan_sessions_folder(folder().string());
  // s1 changed and is read again, s2 is gone, and only s0 is reused.
  EXPECT_EQ(again.read, 1u);
  EXPECT_EQ(again.reused, 1u);
  // s0's 1M plus s1's two records of 1M each; report scans once more, on the files just kept.
  EXPECT_EQ(report("day").summary["totalTokens"], 3'000'000);
}

// A user adds a provider without prices, chats (the agent records a cost of 0
// for the unpriced model), then sets prices: the messages already sent are
// costed at once, and again after every change, though the transcript is read
// only once.
TEST_F(Cost, PricesSetAfterChattingCountForTheMessagesBefore) {
  // These records use the real clock because compute_cost_summary reports at the present time, so
  // an hour ago falls inside the week.
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // Saves a configuration whose relay provider has one model; with no price given, the model has
  // no cost entry at all.
  const auto priced = [](std::optional<std::pair<double, double>> price) {
    Json model = {{"id", "mystery"}, {"name", "mystery"}};
    if (price)
      model["cost"] = {{"input", price->first}, {"output", price->second}, {"cacheRead", 0}, {"cacheWrite", 0}};
    const Json doc = {
        {"models", {{"providers", {{"relay", {{"baseUrl", "http://127.0.0.1:9/v1"}, {"models", {model}}}}}}}}};
    ASSERT_TRUE(config::save_openclaw_config(doc).has_value());
  };
  priced(std::nullopt);
  // Drops any earlier scan so chat_1 is read afresh and then kept for the remaining summaries.
  forget_scanned_transcripts();
  transcript("chat_1.jsonl",
             header("chat_1", now - k_hour) + line({now - k_hour, "relay", "mystery", 2'000'000, 1'000'000, 0, 0, 0}));

  auto summary = compute_cost_summary("week", std::nullopt, std::nullopt);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ((*summary)["totalCost"], 0.0);
  EXPECT_EQ((*summary)["topModels"][0]["unpriced"], true);

  priced(std::pair{3.0, 15.0});
  summary = compute_cost_summary("week", std::nullopt, std::nullopt);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  // 2M in x 3 + 1M out x 15 = 21, all from the one session.
  EXPECT_DOUBLE_EQ((*summary)["totalCost"].get<double>(), 2 * 3 + 1 * 15);
  EXPECT_EQ((*summary)["topModels"][0]["unpriced"], false);
  EXPECT_DOUBLE_EQ((*summary)["topSessions"][0]["cost"].get<double>(), 21);

  priced(std::pair{1.0, 1.0});
  summary = compute_cost_summary("week", std::nullopt, std::nullopt);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  // 2M x 1 + 1M x 1 = 3.
  EXPECT_DOUBLE_EQ((*summary)["totalCost"].get<double>(), 3);
  EXPECT_EQ(scan_sessions_folder(folder().string()).read, 0u);  // the transcript's entries were kept throughout
}

// A provider saved without prices holds four zeros for each model: that is no
// price, so its tokens are unpriced (or cost what the agent recorded) and the
// analytics name the model, rather than count it as free.
TEST_F(Cost, APriceOfFourZerosIsNoPrice) {
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  // A model config with all optional fields empty; saving it writes a cost of four zeros, as
  // checked below.
  config::ProviderInput input{"openai-custom",
                              "http://127.0.0.1:9/v1",
                              std::string("sk-x"),
                              "openai-completions",
                              {config::ModelConfig{"standin-1", "Stand-in", {}, {}, {}, {}, {}, {}}}};
  ASSERT_TRUE(config::save_provider(input).has_value());
  input.name = "relay";
  ASSERT_TRUE(config::save_provider(input).has_value());
  const auto saved = config::load_openclaw_config();
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ((*saved)["models"]["providers"]["openai-custom"]["models"][0]["cost"],
            Json({{"input", 0}, {"output", 0}, {"cacheRead", 0}, {"cacheWrite", 0}}));
  forget_scanned_transcripts();
  transcript("chat_1.jsonl", header("chat_1", now - k_hour) +
                                 line({now - k_hour, "openai-custom", "standin-1", 5000, 1055, 0, 0, 0}) +
                                 line({now - k_hour, "relay", "standin-1", 1000, 0, 0, 0, 0.5}));

  // openai-custom has 6055 tokens and a recorded 0, so it stays unpriced; relay's 1000 tokens take
  // the agent's 0.5. Together that is 7055 tokens costing 0.5.
  auto summary = compute_cost_summary("week", std::nullopt, std::nullopt);
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ((*summary)["totalTokens"], 7055);
  EXPECT_DOUBLE_EQ((*summary)["totalCost"].get<double>(), 0.5);  // the agent's own figure stands
  const Json& models = (*summary)["topModels"];
  ASSERT_EQ(models.size(), 2u);
  // Sorted by cost, relay's 0.5 comes before the unpriced row's 0.
  EXPECT_EQ(models[0]["provider"], "relay");
  EXPECT_EQ(models[0]["unpriced"], false);
  EXPECT_EQ(models[1]["provider"], "openai-custom");
  EXPECT_EQ(models[1]["unpriced"], true);
  auto analytics = get_cost_analytics("week", 7);
  ASSERT_TRUE(analytics.has_value()) << analytics.error();
  // Both providers use the same model id, but only the unpriced one is named.
  EXPECT_EQ((*analytics)["unpricedModels"], Json::array({"standin-1"}));
}

// The session folder of real runs of the agent against our model server.
TEST_F(Cost, TheRealTranscriptsCostWhatTheAgentRecorded) {
  const fs::path fixture = fs::path(TARNWICK_BUILD_SOURCE_DIR) / "tests" / "fixtures" / "chat_session";
  double recorded = 0;
  // Copies only the .jsonl transcripts and adds up every cost.total they record, which is the
  // figure the report must match without any price table.
  for (const auto& entry : fs::directory_iterator(fixture)) {
    if (entry.path().extension() != ".jsonl") continue;
    const std::string text = read_text(entry.path());
    write_text(folder() / entry.path().filename(), text);
    for (const auto l : split_lines(text)) {
      const Json record = Json::parse(l);
      if (record.contains("message") && record["message"].contains("usage")) {
        recorded += record["message"]["usage"]["cost"]["total"].get<double>();
      }
    }
  }
  // Nothing in the configuration prices the stand-in model: the agent's own figures count.
  config = config::Document::object();
  const ScannedFolder scanned = scan_sessions_folder(folder().string());
  const std::int64_t next_day = 1797465600000;  // 2026-12-17T00:00:00Z, the day after the runs
  // An empty price table, so every record is costed at the agent's own figure.
  const Json s = cost_report(scanned.files, {}, CostQuery{"week", next_day, std::nullopt, {}}).summary;
  EXPECT_GT(recorded, 0);
  EXPECT_DOUBLE_EQ(s["totalCost"].get<double>(), recorded);
  EXPECT_EQ(s["totalTokens"], 38);  // two replies of 12 in and 7 out; the failed turn used nothing
  EXPECT_EQ(s["sessionCount"], 2);
  EXPECT_EQ(
      s["topModels"],
      Json::array(
          {{{"model", "stub-model"}, {"provider", "stub"}, {"tokens", 38}, {"cost", recorded}, {"unpriced", false}}}));
  ASSERT_EQ(s["topSessions"].size(), 2u);
  EXPECT_EQ(s["topSessions"][0]["id"], "a1b2c3");
  EXPECT_EQ(s["topSessions"][0]["timestamp"], "2026-12-16T00:21:43.249Z");
}

// The command bodies, on the scratch home's real folders and clock.
TEST_F(Cost, TheCommandsAnswerAFreshInstallWithZeros) {
  // Passes an end date on a fresh install with no transcripts; the summary still succeeds with
  // zero sessions.
  auto summary = compute_cost_summary("day", std::nullopt, std::string("2026-01-01"));
  ASSERT_TRUE(summary.has_value()) << summary.error();
  EXPECT_EQ((*summary)["sessionCount"], 0);
  std::expected<Json, std::string> analytics;
  {
    // The analytics go through the summary: its line follows theirs.
    testing::LogCapture log("tarnwick::commands::cost_management=info");
    analytics = get_cost_analytics("week", 400);
    const std::string& text = log.text();
    const auto own = text.find("] [成本管理] 获取成本分析数据: week, 天数: 400\n");
    const auto summary_line = text.find("] [成本管理] 获取成本摘要: week, 范围: None - None\n");
    ASSERT_NE(own, std::string::npos) << text;
    ASSERT_NE(summary_line, std::string::npos) << text;
    // Compares positions in the captured text: the analytics line must come before the summary
    // line it triggers.
    EXPECT_LT(own, summary_line) << text;
  }
  ASSERT_TRUE(analytics.has_value()) << analytics.error();
  // 400 days give k_max_days daily entries, each of them 0 with no transcripts.
  EXPECT_EQ((*analytics)["trends"]["daily"].size(), k_max_days);
  EXPECT_EQ((*analytics)["trends"]["daily"][0], 0.0);
  EXPECT_EQ((*analytics)["breakdown"]["byModel"], Json::object());
}

// The prices are read through the configuration command, whose lines show in
// the log; a document that cannot be read prices nothing and fails no summary,
// and without a sessions folder the configuration is not read at all.
TEST_F(Cost, PricesAreReadThroughTheConfigurationCommand) {
  // Log lines of the configuration command, matched as exact text.
  const std::string reading = "[获取配置] 读取 openclaw.json 配置...";
  const std::string read = "[获取配置] ✓ 配置读取成功";
  {
    testing::LogCapture log;
    // No sessions folder exists yet, so the summary succeeds without reading the configuration.
    ASSERT_TRUE(compute_cost_summary("week", std::nullopt, std::nullopt).has_value());
    EXPECT_FALSE(log.has_line(reading)) << log.text();
  }
  forget_scanned_transcripts();
  const auto now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  transcript("chat_1.jsonl",
             header("chat_1", now - k_hour) + line({now - k_hour, "openai", "gpt-4o", 2'000'000, 1'000'000}));
  // Saves the fixture's default configuration so the gpt-4o price reaches the summary through the
  // command: 2M x 3 + 1M x 15 = 21.
  ASSERT_TRUE(config::save_openclaw_config(config).has_value());
  {
    testing::LogCapture log;
    const auto summary = compute_cost_summary("week", std::nullopt, std::nullopt);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_DOUBLE_EQ((*summary)["totalCost"].get<double>(), 2 * 3 + 1 * 15);
    EXPECT_TRUE(log.has_line(reading)) << log.text();
    EXPECT_TRUE(log.has_line(read)) << log.text();
  }
  // Overwrites the configuration with text that does not parse. The summary still succeeds, with
  // the model unpriced and a failure line logged.
  write_text(home.agent_home() / "openclaw.json", "{ not json");
  {
    testing::LogCapture log;
    const auto summary = compute_cost_summary("week", std::nullopt, std::nullopt);
    ASSERT_TRUE(summary.has_value()) << summary.error();
    EXPECT_EQ((*summary)["totalCost"], 0.0);
    EXPECT_EQ((*summary)["topModels"][0]["unpriced"], true);
    EXPECT_TRUE(log.has_line(reading)) << log.text();
    EXPECT_NE(log.text().find("[获取配置] ✗ 配置读取失败: 解析配置文件失败"), std::string::npos) << log.text();
  }
}

}  // namespace
}  // namespace tarnwick::cost
