/*
 * Tests how the edit form's input becomes changes to a stored job. form() rebuilds what the page
 * sends back from job_to_task's view of a job. change_for_update compares that input with the
 * stored job and produces a TaskChange. The same change is then checked three ways: applied to the
 * job's JSON by apply_change, as command-line arguments by cli_edit_args, and as an update patch
 * by cron_patch. New jobs, their ids, copies and the decoding of raw form input are checked
 * against the same sample jobs.
 */
#include "tasks/task_edit.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "support/openclaw_jobs.h"
#include "tasks/jobs_file.h"
#include "tasks/task_view.h"

namespace tarnwick::tasks {
namespace {

// Parses the whole sample file again on each call; at() throws for an index past its jobs, so the
// tests use indices 0 to 3 only.
Json openclaw_job(std::size_t i) { return parse_jobs_file(testing::k_openclaw_jobs)->jobs().at(i); }

// The form is filled from the stored `message`, not the display `command`, so a prefix such as
// "[Agent: main] " never comes back as input; get<> throws if a member has another type, and
// description is copied only when it is a string, since the view gives null for a job without one.
TaskInput form(const Json& task) {
  // What the page's form sends for a task it opened unchanged.
  TaskInput in;
  in.name = task["name"].get<std::string>();
  in.command = task["message"].get<std::string>();
  in.schedule = task["schedule"].get<std::string>();
  in.enabled = task["enabled"].get<bool>();
  in.payload_kind = task["payloadKind"].get<std::string>();
  if (task["description"].is_string()) in.description = task["description"].get<std::string>();
  return in;
}

// Runs over all four sample jobs, so every schedule and payload kind they hold passes through the
// round trip.
TEST(TaskEdit, AnUnchangedFormChangesNothingAndARenameOnlyTheName) {
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Json job = openclaw_job(i);
    TaskInput in = form(job_to_task(job, 0));
    // An unchanged form must give an empty change, or every save would rewrite jobs the user never
    // touched.
    EXPECT_TRUE(change_for_update(job, in, "Europe/Paris").empty());

    in.name = "new name";
    const TaskChange change = change_for_update(job, in, "Europe/Paris");
    Json edited = job;
    // apply_change stamps updatedAtMs with the time it is given (42 here), which is why the
    // expected job sets it too.
    apply_change(edited, change, 42);
    Json want = job;
    want["name"] = "new name";
    want["updatedAtMs"] = 42;
    EXPECT_EQ(edited, want);  // an every job stays an every job, an event an event, every member kept
    // Only the changed member becomes a flag; the "--" ends the flags, so the id is read as a
    // plain argument whatever it starts with.
    EXPECT_EQ(cli_edit_args(job["id"], change),
              (std::vector<std::string>{"cron", "edit", "--name=new name", "--", job["id"].get<std::string>()}));
  }
}

TEST(TaskEdit, ChangesScheduleAndPayloadOnlyWhereTheFormDiffers) {
  const Json every = openclaw_job(0);   // agent turn, every 600000ms, isolated
  const Json event = openclaw_job(1);   // system event, main session
  const Json extras = openclaw_job(2);  // agent turn with model, thinking, zone Europe/Berlin

  // A new schedule is a cron expression in the machine's zone.
  TaskInput in = form(job_to_task(extras, 0));
  // A typed schedule replaces the stored one whole, as a cron schedule in the zone given to
  // change_for_update, so the job's Europe/Berlin zone becomes Asia/Tokyo and the payload is left
  // alone.
  in.schedule = "0 8 * * *";
  Json edited = extras;
  apply_change(edited, change_for_update(extras, in, "Asia/Tokyo"), 1);
  EXPECT_EQ(edited["schedule"], (Json{{"kind", "cron"}, {"expr", "0 8 * * *"}, {"tz", "Asia/Tokyo"}}));
  EXPECT_EQ(edited["payload"], extras["payload"]);

  // A new message keeps the payload's other members.
  in = form(job_to_task(extras, 0));
  // A new command changes only payload.message; the payload's other members, such as its model and
  // thinking settings, stay.
  in.command = "twice an hour";
  edited = extras;
  apply_change(edited, change_for_update(extras, in, "Asia/Tokyo"), 1);
  Json payload = extras["payload"];
  payload["message"] = "twice an hour";
  EXPECT_EQ(edited["payload"], payload);
  // The schedule is untouched, so it keeps its stored Europe/Berlin zone even though the machine's
  // zone is Asia/Tokyo.
  EXPECT_EQ(edited["schedule"], extras["schedule"]);  // its zone stays

  // The event's text; then the kind switched both ways, with the session OpenClaw requires.
  in = form(job_to_task(event, 0));
  in.command = "tock";
  // For a system event the new words go into event_text and message stays unset: which field is
  // filled follows the payload kind.
  const TaskChange text_change = change_for_update(event, in, "UTC");
  EXPECT_EQ(text_change.event_text, "tock");
  EXPECT_FALSE(text_change.message.has_value());
  in.payload_kind = "agentTurn";
  edited = event;
  // Switching to an agent turn rebuilds the payload from the form's command alone and moves the
  // job to an isolated session.
  apply_change(edited, change_for_update(event, in, "UTC"), 1);
  EXPECT_EQ(edited["payload"], (Json{{"kind", "agentTurn"}, {"message", "tock"}}));
  EXPECT_EQ(edited["sessionTarget"], "isolated");
  in = form(job_to_task(every, 0));
  in.payload_kind = "systemEvent";
  // The other way the event text is the form's command ("ping") and the session becomes main.
  const TaskChange to_event = change_for_update(every, in, "UTC");
  edited = every;
  apply_change(edited, to_event, 1);
  EXPECT_EQ(edited["payload"], (Json{{"kind", "systemEvent"}, {"text", "ping"}}));
  EXPECT_EQ(edited["sessionTarget"], "main");
  EXPECT_EQ(cli_edit_args("j", to_event),
            (std::vector<std::string>{"cron", "edit", "--system-event=ping", "--session=main", "--", "j"}));
  // The patch carries the whole new payload and the session target together.
  EXPECT_EQ(cron_patch(to_event),
            Json::parse(R"({"payload":{"kind":"systemEvent","text":"ping"},"sessionTarget":"main"})"));

  // An older event spelling is written as OpenClaw's.
  const Json old = Json::parse(R"({"id":"o","payload":{"kind":"systemEvent","event":"e","data":{"k":1}}})");
  in = TaskInput{};
  // A bare TaskInput with only a command: the older payload's "event" member is dropped for
  // "text", while its "data" member is kept.
  in.command = "f";
  edited = old;
  apply_change(edited, change_for_update(old, in, "UTC"), 1);
  EXPECT_EQ(edited["payload"], (Json{{"kind", "systemEvent"}, {"data", {{"k", 1}}}, {"text", "f"}}));

  // Enabled only when it differs.
  in = TaskInput{};
  in.enabled = true;
  // true matches the stored flag of this job, so no change results.
  EXPECT_TRUE(change_for_update(every, in, "UTC").empty());
  in.enabled = false;
  EXPECT_EQ(cli_edit_args("j", change_for_update(every, in, "UTC")),
            (std::vector<std::string>{"cron", "edit", "--disable", "--", "j"}));
  // Only a differing enabled flag is patched, with nothing else in the patch.
  EXPECT_EQ(cron_patch(change_for_update(every, in, "UTC")), (Json{{"enabled", false}}));
  in = form(job_to_task(every, 0));
  in.name = "m";
  in.command = "pong";
  in.schedule = "5 * * * *";
  // A patched agent-turn payload is sent whole with its kind, and sessionTarget travels with it
  // even though the kind did not change.
  EXPECT_EQ(cron_patch(change_for_update(every, in, "UTC")),
            Json::parse(R"({"name":"m","schedule":{"kind":"cron","expr":"5 * * * *","tz":"UTC"},
                "payload":{"kind":"agentTurn","message":"pong"},"sessionTarget":"isolated"})"));
  // A schedule in another of OpenClaw's forms is patched in that form.
  in.schedule = "every 2h";
  // "every 2h" stays an interval schedule: 2 × 3600000 ms = 7200000 in everyMs, not a cron
  // expression.
  EXPECT_EQ(cron_patch(change_for_update(every, in, "UTC"))["schedule"]["everyMs"], 7200000);
}

TEST(TaskEdit, NewJobsLookLikeOpenClawsOwnAndGetUniqueIds) {
  TaskInput in;
  in.name = "n";
  in.command = "say hi";
  in.schedule = "0 9 * * *";
  in.description = "d";
  // Without a messaging channel an agent turn is delivered nowhere, on both routes.
  const Json agent = new_job(in, "id1", 7, "Europe/Paris").to_json();
  EXPECT_EQ(agent, Json::parse(R"({"id":"id1","name":"n","description":"d","enabled":true,"createdAtMs":7,
      "updatedAtMs":7,"schedule":{"kind":"cron","expr":"0 9 * * *","tz":"Europe/Paris"},"sessionTarget":"isolated",
      "wakeMode":"now","payload":{"kind":"agentTurn","message":"say hi"},
      "delivery":{"mode":"none","channel":"last"},"state":{}})"));
  // The command-line route gives the same job, with --no-deliver for the absent delivery target
  // and the description flag last.
  EXPECT_EQ(cli_add_args(in, "Europe/Paris"),
            (std::vector<std::string>{"cron", "add", "--json", "--name=n", "--cron=0 9 * * *", "--tz=Europe/Paris",
                                      "--message=say hi", "--no-deliver", "--description=d"}));
  // With a target, it announces to the last channel, and a run that could not
  // deliver stays a success.
  in.announce = true;
  // With announce set, delivery is to the last channel with bestEffort, and the command line adds
  // --announce and --best-effort-deliver.
  EXPECT_EQ(new_job(in, "id1", 7, "UTC").to_json()["delivery"],
            (Json{{"mode", "announce"}, {"channel", "last"}, {"bestEffort", true}}));
  EXPECT_EQ(cli_add_args(in, "Europe/Paris"),
            (std::vector<std::string>{"cron", "add", "--json", "--name=n", "--cron=0 9 * * *", "--tz=Europe/Paris",
                                      "--message=say hi", "--announce", "--best-effort-deliver", "--description=d"}));
  in.payload_kind = "systemEvent";
  in.enabled = false;
  in.description = "";
  // A system event gets no delivery member, and an empty description is left out rather than
  // stored as "".
  const Json event = new_job(in, "id2", 7, "UTC").to_json();
  EXPECT_EQ(event["payload"], (Json{{"kind", "systemEvent"}, {"text", "say hi"}}));
  EXPECT_EQ(event["sessionTarget"], "main");
  EXPECT_EQ(event["enabled"], false);
  EXPECT_FALSE(event.contains("delivery"));
  EXPECT_FALSE(event.contains("description"));
  // A disabled job is added with --disabled; an event takes no delivery flags at all.
  EXPECT_EQ(cli_add_args(in, "UTC"),
            (std::vector<std::string>{"cron", "add", "--json", "--name=n", "--cron=0 9 * * *", "--tz=UTC",
                                      "--system-event=say hi", "--session=main", "--disabled"}));
  // Any kind other than exactly "systemEvent" falls back to an agent turn.
  in.payload_kind = "SystemEvent";  // matched exactly
  EXPECT_EQ(new_job(in, "id3", 7, "UTC").to_json()["payload"]["kind"], "agentTurn");

  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    auto id = new_job_id();
    ASSERT_TRUE(id.has_value());
    // The ids must have the form of a random (version 4) UUID: the version digit is 4 and the
    // variant digit is one of 8, 9, a, b.
    EXPECT_TRUE(
        std::regex_match(*id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    ids.insert(*id);
  }
  EXPECT_EQ(ids.size(), 200U);  // created in the same millisecond, still apart
}

// A copy must look like a new job of the same content, so run history and times never carry over.
TEST(TaskEdit, ACopyKeepsEveryMemberButItsIdNameTimesAndRunState) {
  const Json job = openclaw_job(2);
  // The copy gets the new id and the suffixed name, both times set to 9 and an empty state; every
  // other member is kept as stored.
  const Json copy = duplicate_job(job, "new", 9);
  Json want = job;
  want["id"] = "new";
  want["name"] = "renamed (副本)";
  want["createdAtMs"] = 9;
  want["updatedAtMs"] = 9;
  want["state"] = Json::object();
  EXPECT_EQ(copy, want);
  // Without a name, the suffix is added to the id.
  EXPECT_EQ(copy_name(Json{{"id", "task_1"}}), "task_1 (副本)");

  // The parameters for adding a copy through the gateway leave out what the gateway assigns itself
  // (id, times, run state) and keep every other member, such as failureAlert.
  const Json params = cli_duplicate_params(job, copy_name(job));
  for (const char* gone : {"id", "createdAtMs", "updatedAtMs", "state"}) EXPECT_FALSE(params.contains(gone)) << gone;
  EXPECT_EQ(params["failureAlert"], job["failureAlert"]);
  EXPECT_EQ(params["payload"], job["payload"]);
  EXPECT_EQ(params["name"], "renamed (副本)");
}

TEST(TaskEdit, DecodesTheFormsInput) {
  // Decoding does not judge the name, so an empty one still decodes.
  EXPECT_TRUE(decode_create_input(Json::parse(R"({"name":"","command":"c","schedule":"s"})")).has_value());
  // A missing required member gives this exact error text.
  EXPECT_EQ(decode_create_input(Json::parse(R"({"name":"n","schedule":"s"})")).error(), "missing field `command`");
  EXPECT_FALSE(TaskInput::decode_record(Json::parse(R"({"enabled":"yes"})")).has_value());
  // A null member counts as absent, and an unknown member ("x") is ignored, not refused.
  const auto update = TaskInput::decode_record(Json::parse(R"({"name":null,"payloadKind":"systemEvent","x":1})"));
  ASSERT_TRUE(update.has_value());
  EXPECT_FALSE(update->name.has_value());
  EXPECT_EQ(update->payload_kind, "systemEvent");
}

}  // namespace
}  // namespace tarnwick::tasks
