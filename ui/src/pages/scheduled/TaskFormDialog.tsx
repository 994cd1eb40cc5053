// The create and edit form. An edited task opens with its stored message and
// payload kind (never the display line), so saving it unchanged changes nothing.
import { useEffect, useState, type FormEvent } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { Bot, Zap } from "lucide-react";
import { Button } from "@/components/ui/button";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { joinList, runtimeKey } from "@/i18n";
import { taskCommands, type CronCheck, type PayloadKind, type Task, type TaskInput } from "./task-commands";
import { formatTime } from "./task-format";

type Preset = "every_5_min" | "hourly" | "weekday_9am" | "daily_2am" | "monday_9am" | "monthly_1st";
const PRESETS: [Preset, string][] = [
  ["every_5_min", "*/5 * * * *"],
  ["hourly", "0 * * * *"],
  ["weekday_9am", "0 9 * * 1-5"],
  ["daily_2am", "0 2 * * *"],
  ["monday_9am", "0 9 * * 1"],
  ["monthly_1st", "0 9 1 * *"],
];

type Check = { state: "checking" | "valid" | "invalid" | "unavailable"; message: string } | null;
type Field = "name" | "command" | "schedule";

/** The check's answer in the user's language: the next runs, or what is wrong. */
export function checkMessage(r: CronCheck, t: TFunction): string {
  if (r.valid) {
    const times = (r.nextRuns ?? []).slice(0, 3).map((x) => formatTime(x, x));
    if (times.length === 0) return r.humanReadable ?? t("scheduled_tasks.cron_valid");
    const kind = r.kind ? `${t(`scheduled_tasks.cron_kinds.${r.kind}`)} · ` : "";
    return kind + t("scheduled_tasks.cron_next_runs", { times: joinList(t, times), zone: r.zone ?? "" });
  }
  if (!r.errorCode) return r.error ?? t("scheduled_tasks.cron_invalid");
  const field = r.errorField ? t(runtimeKey(`scheduled_tasks.cron_errors.fields.${r.errorField}`)) : "";
  return t(`scheduled_tasks.cron_errors.${r.errorCode}`, { field, value: r.errorValue ?? "", defaultValue: r.error });
}

export interface TaskFormDialogProps {
  open: boolean;
  task: Task | null;
  onClose: () => void;
  onSubmit: (input: TaskInput) => Promise<void>;
}

export function TaskFormDialog({ open, task, onClose, onSubmit }: TaskFormDialogProps) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [description, setDescription] = useState("");
  const [command, setCommand] = useState("");
  const [schedule, setSchedule] = useState("");
  const [enabled, setEnabled] = useState(true);
  const [kind, setKind] = useState<PayloadKind>("agentTurn");
  const [showPresets, setShowPresets] = useState(false);
  const [submitting, setSubmitting] = useState(false);
  const [check, setCheck] = useState<Check>(null);
  const [missing, setMissing] = useState<Field[]>([]);

  useEffect(() => {
    if (!open) return;
    setName(task?.name ?? "");
    setDescription(task?.description ?? "");
    setCommand(task?.message ?? "");
    setSchedule(task?.schedule ?? "");
    setEnabled(task?.enabled ?? true);
    setKind(task?.payloadKind === "systemEvent" ? "systemEvent" : "agentTurn");
    if (!task) setCheck(null);
    setMissing([]);
  }, [open, task]);

  // A field named as missing is no longer so once it holds text.
  useEffect(() => {
    const values: Record<Field, string> = { name, command, schedule };
    setMissing((m) => (m.some((f) => values[f].trim()) ? m.filter((f) => !values[f].trim()) : m));
  }, [name, command, schedule]);

  // The expression check, 320 ms after the last change. A back end that cannot
  // check leaves the box neutral with its reason; saving is never blocked.
  useEffect(() => {
    const expr = schedule.trim();
    if (!open || !expr) {
      setCheck(null);
      return;
    }
    const timer = window.setTimeout(async () => {
      setCheck({ state: "checking", message: t("scheduled_tasks.cron_validating") });
      try {
        const r = await taskCommands.validateCron(expr);
        setCheck({ state: r.valid === true ? "valid" : "invalid", message: checkMessage(r, t) });
      } catch (e) {
        console.error("Failed to validate cron:", e);
        setCheck({ state: "unavailable", message: t("scheduled_tasks.cron_validation_error") });
      }
    }, 320);
    return () => window.clearTimeout(timer);
  }, [schedule, open, t]);


  // A required field left empty (blanks count as empty): the alert says what
  // the form needs, the empty fields are marked and the first one takes the
  // focus; nothing is sent.
  const submit = async (e: FormEvent<HTMLFormElement>) => {
    e.preventDefault();
    const form = e.currentTarget;
    const empty = (Object.entries({ name, command, schedule }) as [Field, string][]).filter(([, v]) => !v.trim()).map(([k]) => k);
    setMissing(empty);
    if (empty.length > 0) {
      window.alert(t("scheduled_tasks.validation_error"));
      form.querySelector<HTMLElement>(`[name="${empty[0]}"]`)?.focus();
      return;
    }
    setSubmitting(true);
    try {
      await onSubmit({ name, description, command, schedule, enabled, payloadKind: kind });
    } catch (err) {
      console.error("Failed to submit scheduled task:", err);
    } finally {
      setSubmitting(false);
    }
  };

  const system = kind === "systemEvent";
  const field =
    "w-full rounded-2xl border border-slate-200 bg-slate-50 px-4 py-3 text-sm font-normal text-slate-900 placeholder:text-slate-500 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100 dark:placeholder:text-slate-400 aria-[invalid=true]:border-rose-500";
  const label = "flex flex-col gap-1 text-sm font-bold text-slate-700 dark:text-slate-200";
  const hint = "text-xs font-normal normal-case tracking-normal text-slate-600 dark:text-slate-300";
  const invalid = (f: Field) => missing.includes(f) || undefined;
  // A marked field says in words what it lacks, beside its red border.
  const need = (f: Field) => ({ "aria-invalid": invalid(f), "aria-describedby": missing.includes(f) ? `task-${f}-missing` : undefined });
  const needLine = (f: Field) =>
    missing.includes(f) && (
      <span id={`task-${f}-missing`} data-testid="task-field-missing" className="text-xs font-normal normal-case tracking-normal text-rose-700 dark:text-rose-300">
        {t("scheduled_tasks.shown.required")}
      </span>
    );
  return (
    <Dialog open={open} onOpenChange={(o) => !o && onClose()}>
      <DialogContent className="max-w-4xl" onClose={onClose}>
        <form onSubmit={submit} noValidate className="flex min-h-0 flex-col" data-testid="task-form">
          <DialogHeader>
            <DialogTitle>{task ? t("scheduled_tasks.edit_task") : t("scheduled_tasks.create_task")}</DialogTitle>
            <DialogDescription>{t("scheduled_tasks.dialog_description")}</DialogDescription>
          </DialogHeader>
          <div className="grid gap-6 overflow-y-auto px-8 pb-4 md:grid-cols-2">
            <div className="flex flex-col gap-4">
              <span className="text-sm font-bold text-slate-700 dark:text-slate-200">{t("scheduled_tasks.task_type")}</span>
              <div className="grid grid-cols-2 gap-3">
                {(
                  [
                    ["agentTurn", Bot, "agent_turn"],
                    ["systemEvent", Zap, "system_event"],
                  ] as const
                ).map(([value, Icon, key]) => (
                  <button
                    key={value}
                    type="button"
                    data-kind={value}
                    aria-pressed={kind === value}
                    onClick={() => setKind(value)}
                    className={cn(
                      "rounded-2xl border-2 p-3 text-left",
                      kind === value ? "border-orange-500 bg-orange-50 dark:bg-orange-500/10" : "border-slate-200 dark:border-slate-700",
                    )}
                  >
                    <Icon size={18} aria-hidden="true" />
                    <div className="text-sm font-bold">{t(`scheduled_tasks.payload_types.${key}`)}</div>
                    <div className={hint}>{t(`scheduled_tasks.payload_types.${key}_desc`)}</div>
                  </button>
                ))}
              </div>
              <label className={label}>
                {t("scheduled_tasks.task_name")}
                <input name="name" required {...need("name")} className={field} value={name} placeholder={t("scheduled_tasks.task_name_placeholder")} onChange={(e) => setName(e.target.value)} />
                {needLine("name")}
              </label>
              <label className={label}>
                {t("scheduled_tasks.task_description")}
                <input name="description" className={field} value={description} placeholder={t("scheduled_tasks.task_description_placeholder")} onChange={(e) => setDescription(e.target.value)} />
              </label>
              <label className={label}>
                {kind === "systemEvent" ? t("scheduled_tasks.command_label_system") : t("scheduled_tasks.command_label_agent")}
                <textarea
                  name="command"
                  required
                  {...need("command")}
                  rows={4}
                  className={field}
                  value={command}
                  placeholder={system ? t("scheduled_tasks.command_placeholder_system") : t("scheduled_tasks.command_placeholder_agent")}
                  onChange={(e) => setCommand(e.target.value)}
                />
                {needLine("command")}
                <span className={hint}>
                  {system ? t("scheduled_tasks.command_help_system") : t("scheduled_tasks.command_help_agent")}
                </span>
              </label>
            </div>
            <div className="flex flex-col gap-4">
              <div className="flex items-center justify-between">
                <label htmlFor="task-schedule" className="text-sm font-bold text-slate-700 dark:text-slate-200">
                  {t("scheduled_tasks.cron_label")}
                </label>
                <Button type="button" size="sm" variant="ghost" onClick={() => setShowPresets((s) => !s)}>
                  {t("scheduled_tasks.cron_templates")}
                </Button>
              </div>
              <input id="task-schedule" name="schedule" required {...need("schedule")} className={cn(field, "font-mono")} value={schedule} placeholder={t("scheduled_tasks.cron_placeholder")} onChange={(e) => setSchedule(e.target.value)} />
              {needLine("schedule")}
              {task && task.scheduleKind !== "cron" && (
                <p className={hint}>{t("scheduled_tasks.keep_schedule_hint")}</p>
              )}
              <div
                data-testid="cron-check"
                className={cn(
                  "rounded-2xl px-4 py-2 text-xs",
                  check?.state === "valid" && "bg-emerald-50 text-emerald-800 dark:bg-emerald-500/15 dark:text-emerald-200",
                  check?.state === "invalid" && "bg-rose-50 text-rose-800 dark:bg-rose-500/15 dark:text-rose-200",
                  (!check || check.state === "checking" || check.state === "unavailable") &&
                    "bg-slate-100 text-slate-600 dark:bg-slate-800 dark:text-slate-300",
                )}
              >
                {check?.message ?? t("scheduled_tasks.cron_hint")}
              </div>
              {showPresets && (
                <div className="grid gap-2">
                  {PRESETS.map(([key, expr]) => (
                    <button
                      key={key}
                      type="button"
                      className="rounded-xl border border-slate-200 px-3 py-2 text-left text-xs text-slate-800 dark:border-slate-600 dark:text-slate-100"
                      onClick={() => {
                        setSchedule(expr);
                        setShowPresets(false);
                      }}
                    >
                      <span className="font-bold">{t(`scheduled_tasks.cron_presets.${key}`)}</span>{" "}
                      <code>{expr}</code>
                      <div className="text-slate-600 dark:text-slate-300">{t(`scheduled_tasks.cron_presets.${key}_desc`)}</div>
                    </button>
                  ))}
                </div>
              )}
              <label className="flex items-center justify-between gap-3 rounded-2xl bg-slate-50 p-4 text-slate-800 dark:bg-slate-800 dark:text-slate-100">
                <span>
                  <span className="block text-sm font-bold text-slate-700 dark:text-slate-200">{t("scheduled_tasks.enable_immediately")}</span>
                  <span className={cn("block", hint)}>{t("scheduled_tasks.enable_immediately_desc")}</span>
                </span>
                <input type="checkbox" role="switch" checked={enabled} onChange={(e) => setEnabled(e.target.checked)} />
              </label>
              <div className="rounded-2xl bg-orange-50/60 p-4 text-xs text-slate-700 dark:bg-orange-500/10 dark:text-slate-200">
                <div className="mb-1 font-bold">{t("scheduled_tasks.creation_tips")}</div>
                <p>{t("scheduled_tasks.tip_1")}</p>
                <p>{t("scheduled_tasks.tip_2")}</p>
                <p>{t("scheduled_tasks.tip_3")}</p>
              </div>
            </div>
          </div>
          <DialogFooter>
            <Button type="button" variant="ghost" disabled={submitting} onClick={onClose}>
              {t("scheduled_tasks.cancel")}
            </Button>
            <Button type="submit" disabled={submitting} data-testid="task-submit">
              {submitting ? t("scheduled_tasks.saving") : task ? t("scheduled_tasks.save_task") : t("scheduled_tasks.create_task")}
            </Button>
          </DialogFooter>
        </form>
      </DialogContent>
    </Dialog>
  );
}
