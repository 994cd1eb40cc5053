#pragma once
// Jobs files as the real OpenClaw 2026.3.13 writes them (made with `openclaw
// cron add` with --every and --description, --system-event, --stagger with
// --tz, --model, --thinking, --timeout-seconds and --light-context, --at with
// --delete-after-run, then
// renamed, run, disabled and enabled, with `failureAlert` set and the
// `runningAtMs` the gateway writes during a run), and run-log lines it wrote.
// Shared by the unit tests and the benchmark.
#include <string_view>

namespace tarnwick::testing {

inline constexpr std::string_view k_openclaw_jobs = R"({
  "version": 1,
  "jobs": [
    {
      "id": "c014261d-dfb1-4a19-af02-521bac461ec2",
      "name": "every job",
      "description": "d1",
      "enabled": true,
      "createdAtMs": 1797380290253,
      "updatedAtMs": 1797380290253,
      "schedule": {
        "kind": "every",
        "everyMs": 600000,
        "anchorMs": 1797380290253
      },
      "sessionTarget": "isolated",
      "wakeMode": "now",
      "payload": {
        "kind": "agentTurn",
        "message": "ping"
      },
      "delivery": {
        "mode": "announce",
        "channel": "last"
      },
      "state": {
        "nextRunAtMs": 1797380890253
      }
    },
    {
      "id": "a7842c24-2349-4e31-99a5-c8f2a579ed75",
      "name": "sys job",
      "enabled": true,
      "createdAtMs": 1797380347421,
      "updatedAtMs": 1797380401151,
      "schedule": {
        "kind": "cron",
        "expr": "*/5 * * * *"
      },
      "sessionTarget": "main",
      "wakeMode": "now",
      "payload": {
        "kind": "systemEvent",
        "text": "tick"
      },
      "state": {
        "nextRunAtMs": 1797380700000,
        "lastRunAtMs": 1797380400030,
        "lastRunStatus": "ok",
        "lastStatus": "ok",
        "lastDurationMs": 1121,
        "lastDeliveryStatus": "not-requested",
        "consecutiveErrors": 0
      }
    },
    {
      "id": "1c5c507e-d32c-4fcd-8484-e48664a5a7ff",
      "name": "renamed",
      "description": "with extras",
      "enabled": true,
      "createdAtMs": 1797380371231,
      "updatedAtMs": 1797380422229,
      "schedule": {
        "kind": "cron",
        "expr": "0 * * * *",
        "tz": "Europe/Berlin",
        "staggerMs": 30000
      },
      "sessionTarget": "isolated",
      "wakeMode": "now",
      "payload": {
        "kind": "agentTurn",
        "message": "hourly",
        "model": "openai/gpt-4o",
        "thinking": "low",
        "timeoutSeconds": 90,
        "lightContext": true
      },
      "delivery": {
        "mode": "announce",
        "channel": "last"
      },
      "failureAlert": {
        "after": 2
      },
      "state": {
        "nextRunAtMs": 1797382817549,
        "runningAtMs": 1797380439311
      }
    },
    {
      "id": "9d1f3a52-51a8-4b51-9a53-1f0e0d6ab2c4",
      "name": "at job",
      "enabled": true,
      "deleteAfterRun": true,
      "createdAtMs": 1797380500000,
      "updatedAtMs": 1797380500000,
      "schedule": {
        "kind": "at",
        "at": "2026-12-16T00:41:40.000Z"
      },
      "sessionTarget": "main",
      "wakeMode": "now",
      "payload": {
        "kind": "systemEvent",
        "text": "wake up"
      },
      "state": {
        "nextRunAtMs": 1797381700000
      }
    }
  ]
})";

// Run-log lines: a system event that ran, and an agent turn that failed.
inline constexpr std::string_view k_openclaw_run_ok =
    R"({"ts":1797380401170,"jobId":"a7842c24-2349-4e31-99a5-c8f2a579ed75","action":"finished","status":"ok","summary":"tick","deliveryStatus":"not-requested","runAtMs":1797380400030,"durationMs":1121,"nextRunAtMs":1797380700000})";
inline constexpr std::string_view k_openclaw_run_error =
    R"({"ts":1797380439715,"jobId":"task_1","action":"finished","status":"error","error":"FailoverError: No API key found for provider \"anthropic\".","deliveryStatus":"unknown","sessionId":"84f2d8e5-6d91-4969-a0b8-fc9b12e790b7","sessionKey":"agent:main:cron:task_1:run:84f2d8e5-6d91-4969-a0b8-fc9b12e790b7","runAtMs":1797380439315,"durationMs":394,"nextRunAtMs":1797382800000})";

}  // namespace tarnwick::testing
