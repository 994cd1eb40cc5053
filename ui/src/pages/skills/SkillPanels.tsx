// The skills page's panels over the list: the details drawer, the
// configuration dialog and the command-install dialog. Each is a dialog of
// components/ui: focus stays inside, Esc closes it, focus goes back to what
// opened it.
import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { MarkdownMessage } from "@/components/markdown-message";
import { AlertCircle, AlertTriangle, CheckCircle2, Loader2, XCircle } from "lucide-react";
import { Button } from "@/components/ui/button";
import { Switch } from "@/components/ui/switch";
import { cn } from "@/components/ui/cn";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import type { SkillStatus, SkillType, SkillView } from "./skills-service";

export const TYPE_LOOK: Record<SkillType, { key: "built_in" | "bundled" | "custom" | "remote"; color: string }> = {
  "built-in": { key: "built_in", color: "bg-blue-50 text-blue-700 dark:bg-blue-900/40 dark:text-blue-200" },
  bundled: { key: "bundled", color: "bg-purple-50 text-purple-700 dark:bg-purple-900/40 dark:text-purple-200" },
  custom: { key: "custom", color: "bg-amber-50 text-amber-700 dark:bg-amber-900/40 dark:text-amber-200" },
  remote: { key: "remote", color: "bg-cyan-50 text-cyan-700 dark:bg-cyan-900/40 dark:text-cyan-200" },
};

export function TypeBadge({ type }: { type: SkillType }) {
  const { t } = useTranslation();
  const look = TYPE_LOOK[type];
  return (
    <span className={cn("whitespace-nowrap rounded-md px-2 text-xs", look.color)} data-testid="skill-type-badge">
      {t(`settings.skills.types.${look.key}`)}
    </span>
  );
}

export function StatusIcon({ status }: { status: SkillStatus }) {
  if (status === "enabled") return <CheckCircle2 size={14} className="shrink-0 text-emerald-600" aria-hidden="true" />;
  if (status === "disabled") return <XCircle size={14} className="shrink-0 text-slate-400" aria-hidden="true" />;
  if (status === "installing") return <Loader2 size={14} className="shrink-0 animate-spin" aria-hidden="true" />;
  return <AlertCircle size={14} className="shrink-0 text-rose-600" aria-hidden="true" />;
}

/** A skill whose SKILL.md does not read: what is wrong, where, and what to do. */
export function SkillProblem({ skill, className }: { skill: SkillView; className?: string }) {
  const { t } = useTranslation();
  if (!skill.problem) return null;
  const { message, line } = skill.problem;
  return (
    <div
      role="alert"
      data-testid={`skill-problem-${skill.id}`}
      className={cn(
        "rounded-xl border border-amber-200 bg-amber-50 p-3 text-sm text-amber-900 dark:border-amber-500/30 dark:bg-amber-500/10 dark:text-amber-100",
        className,
      )}
    >
      <p className="flex items-center gap-1.5 font-semibold">
        <AlertTriangle size={14} className="shrink-0" aria-hidden="true" />
        {t("settings.skills.problem.title")}
      </p>
      <p className="mt-1 [overflow-wrap:anywhere]">
        {line !== null ? t("settings.skills.problem.at_line", { line, message }) : message}
      </p>
      <p className="mt-1 text-xs [overflow-wrap:anywhere]">{t("settings.skills.problem.fix", { path: skill.path })}</p>
    </div>
  );
}

/** The icon and the status in the user's language; the word as OpenClaw writes it ("enabled") in the tooltip. */
export function StatusLine({ status, testId }: { status: SkillStatus; testId: string }) {
  const { t } = useTranslation();
  return (
    <span className="inline-flex items-center gap-1.5" data-testid={testId} data-status={status} title={status}>
      <StatusIcon status={status} />
      <span className="text-xs">{t(`settings.skills.status.${status}`)}</span>
    </span>
  );
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex items-center justify-between gap-3 py-1.5 text-sm">
      <span className="shrink-0 text-slate-500 dark:text-slate-400">{label}</span>
      <span className="min-w-0 text-right">{children}</span>
    </div>
  );
}

/** The switch of a skill: on while it is enabled, disabled while the skill is busy. */
export function SkillSwitch({ skill, busy, onToggle }: { skill: SkillView; busy: boolean; onToggle: () => void }) {
  const { t } = useTranslation();
  return (
    <Switch
      checked={skill.status === "enabled"}
      onCheckedChange={onToggle}
      aria-label={t("settings.skills.details.active_skill")}
      disabled={busy || skill.status === "installing"}
      data-testid="skill-config-switch"
    />
  );
}

interface PanelProps {
  skill: SkillView | null;
  busy: boolean;
  description?: string;
  onClose: () => void;
  onToggle: (s: SkillView) => void;
  onUninstall: (s: SkillView) => void;
  onCloseAutoFocus?: (e: Event) => void;
}

export function DetailsDrawer({ skill, busy, description, onClose, onToggle, onUninstall, onCloseAutoFocus }: PanelProps) {
  const { t } = useTranslation();
  const d = "settings.skills.details.";
  return (
    <Dialog open={skill !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent
        data-testid="skill-details"
        onCloseAutoFocus={onCloseAutoFocus}
        className="left-auto right-0 top-0 h-full max-h-none w-[420px] max-w-[90vw] translate-x-0 translate-y-0 rounded-none rounded-l-3xl"
      >
        {skill && (
          <>
            <DialogHeader className="pr-16">
              <DialogTitle className="break-words">{skill.displayName}</DialogTitle>
              {/* A skill's description is Markdown, as its SKILL.md writes it. */}
              <DialogDescription asChild>
                <div>
                  <MarkdownMessage text={description ?? skill.description} testId="skill-details-description" />
                </div>
              </DialogDescription>
            </DialogHeader>
            <div className="flex-1 overflow-y-auto px-8 pb-4">
              <h3 className="mb-1 font-semibold">{t(`${d}info`)}</h3>
              <Row label={t(`${d}business_status`)}>
                <StatusLine status={skill.status} testId="skill-details-status" />
              </Row>
              <Row label={t(`${d}skill_type`)}>
                <TypeBadge type={skill.type} />
              </Row>
              <p className="py-1 text-xs text-slate-500 dark:text-slate-400">{t(`${d}type_desc.${TYPE_LOOK[skill.type].key}`)}</p>
              {skill.version && <Row label={t(`${d}version`)}>{skill.version}</Row>}
              <SkillProblem skill={skill} className="mt-3" />
              {skill.readme && (
                <pre className="mt-3 whitespace-pre-wrap break-words rounded-xl bg-slate-50 p-3 text-xs dark:bg-slate-800">{skill.readme}</pre>
              )}
            </div>
            <DialogFooter className="sm:justify-start">
              <Button variant={skill.status === "enabled" ? "outline" : "primary"} disabled={busy || skill.status === "installing"}
                onClick={() => onToggle(skill)} data-testid="skill-details-switch">
                {busy && <Loader2 size={14} className="animate-spin" />}
                {skill.status === "enabled" ? t(`${d}disable`) : t(`${d}enable`)}
              </Button>
              {skill.type !== "built-in" && (
                <Button variant="danger" disabled={busy} onClick={() => onUninstall(skill)}>{t(`${d}uninstall`)}</Button>
              )}
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}

export function ConfigDialog({ skill, busy, onClose, onToggle, onUninstall, onCloseAutoFocus }: PanelProps) {
  const { t } = useTranslation();
  const d = "settings.skills.details.";
  const env = Object.entries(skill?.config.env ?? {});
  return (
    <Dialog open={skill !== null} onOpenChange={(open) => !open && onClose()}>
      <DialogContent data-testid="skill-config" onCloseAutoFocus={onCloseAutoFocus}>
        {skill && (
          <>
            <DialogHeader className="pr-16">
              <DialogTitle className="break-words">{skill.displayName}</DialogTitle>
              <DialogDescription className="text-sm">{t(`${d}description`)}</DialogDescription>
            </DialogHeader>
            <div className="flex flex-col gap-4 overflow-y-auto px-8 pb-4">
              <section>
                <h3 className="mb-1 font-semibold">{t(`${d}base_info`)}</h3>
                <Row label={t(`${d}id`)}><span className="break-all font-mono text-xs">{skill.id}</span></Row>
                <Row label={t(`${d}version`)}>{skill.version ?? "N/A"}</Row>
                <Row label={t(`${d}skill_type`)}><TypeBadge type={skill.type} /></Row>
                <Row label={t(`${d}run_status`)}><StatusLine status={skill.status} testId="skill-config-status" /></Row>
              </section>
              <section className="rounded-2xl border border-slate-200 p-4 dark:border-slate-700">
                <h3 className="mb-2 font-semibold">{t(`${d}run_control`)}</h3>
                <div className="flex items-center justify-between gap-3">
                  <div className="min-w-0">
                    <div className="text-sm font-medium">{t(`${d}active_skill`)}</div>
                    <div className="text-xs text-slate-500 dark:text-slate-400">{t(`${d}active_desc`)}</div>
                  </div>
                  <SkillSwitch skill={skill} busy={busy} onToggle={() => onToggle(skill)} />
                </div>
              </section>
              {skill.config.apiKey && (
                <section data-testid="skill-config-api-key">
                  <h3 className="mb-1 font-semibold">{t("settings.skills.config.api_key")}</h3>
                  {/* The back end sends the key masked ("***"); it is shown, not edited. */}
                  <p className="break-all font-mono text-xs text-slate-600 dark:text-slate-300">{skill.config.apiKey}</p>
                </section>
              )}
              {env.length > 0 && (
                <section data-testid="skill-config-env">
                  <h3 className="mb-1 font-semibold">{t(`${d}env_vars`)}</h3>
                  {env.map(([name, value]) => (
                    <Row key={name} label={name}><span className="break-all font-mono text-xs">{value}</span></Row>
                  ))}
                </section>
              )}
              {skill.path && (
                <section>
                  <h3 className="mb-1 font-semibold">{t(`${d}install_info`)}</h3>
                  <p className="break-all font-mono text-xs text-slate-600 dark:text-slate-300" data-testid="skill-config-path">{skill.path}</p>
                </section>
              )}
            </div>
            <DialogFooter>
              {skill.type !== "built-in" && (
                <Button variant="danger" disabled={busy} onClick={() => onUninstall(skill)}>{t(`${d}uninstall`)}</Button>
              )}
              <Button variant="outline" onClick={onClose}>{t(`${d}close`)}</Button>
            </DialogFooter>
          </>
        )}
      </DialogContent>
    </Dialog>
  );
}

export type ClawhubState = "unchecked" | "installed" | "missing";

interface CommandDialogProps {
  open: boolean;
  command: string;
  running: boolean;
  clawhub: ClawhubState;
  checking: boolean;
  installingClawhub: boolean;
  onCommand: (text: string) => void;
  onClose: () => void;
  onCheck: () => void;
  onInstallClawhub: () => void;
  onInstall: () => void;
  onCloseAutoFocus?: (e: Event) => void;
}

const FORMATS = [
  { example: "gog", label: "format_market" },
  { example: "github:owner/repository", label: "format_repo" },
  { example: "https://github.com/owner/repository", label: "format_url" },
] as const;

export function CommandInstallDialog(p: CommandDialogProps) {
  const { t } = useTranslation();
  const d = "settings.skills.command_install_dialog.";
  const statusText = p.checking
    ? t(`${d}status_checking`)
    : p.clawhub === "installed"
      ? t(`${d}status_installed`)
      : p.clawhub === "missing"
        ? t(`${d}status_not_installed`)
        : t(`${d}status_hint`);
  return (
    <Dialog open={p.open} onOpenChange={(open) => !open && !p.running && p.onClose()}>
      <DialogContent data-testid="skill-command-dialog" onCloseAutoFocus={p.onCloseAutoFocus}>
        <DialogHeader className="pr-16">
          <DialogTitle>{t(`${d}title`)}</DialogTitle>
          <DialogDescription className="text-sm">{t(`${d}description`)}</DialogDescription>
        </DialogHeader>
        <div className="flex flex-col gap-3 overflow-y-auto px-8 pb-4">
          <div
            data-testid="clawhub-status"
            data-state={p.clawhub}
            className={cn(
              "rounded-xl p-3 text-sm",
              p.clawhub === "installed"
                ? "bg-emerald-50 text-emerald-800 dark:bg-emerald-900/30 dark:text-emerald-200"
                : p.clawhub === "missing"
                  ? "bg-rose-50 text-rose-800 dark:bg-rose-900/30 dark:text-rose-200"
                  : "bg-slate-50 text-slate-700 dark:bg-slate-800 dark:text-slate-200",
            )}
          >
            <div className="font-semibold">{t(`${d}status_label`)}</div>
            <div>{statusText}</div>
            <div className="mt-2 flex flex-wrap gap-2">
              <Button variant="outline" size="sm" disabled={p.checking || p.installingClawhub} onClick={p.onCheck}>
                {p.checking ? t(`${d}checking`) : t(`${d}check_status`)}
              </Button>
              {p.clawhub === "missing" && (
                <Button size="sm" disabled={p.checking || p.installingClawhub} onClick={p.onInstallClawhub} data-testid="command-install-clawhub">
                  {p.installingClawhub && <Loader2 size={14} className="animate-spin" />}
                  {p.installingClawhub ? t(`${d}installing`) : t(`${d}clawhub_install`)}
                </Button>
              )}
            </div>
          </div>
          <label className="text-sm font-semibold" htmlFor="skill-command">{t(`${d}command_label`)}</label>
          <input id="skill-command" className="rounded-xl border border-slate-200 px-3 py-2 text-sm dark:border-slate-700 dark:bg-slate-800"
            value={p.command} disabled={p.running} placeholder={t(`${d}command_placeholder`)} data-testid="skill-command-input"
            onChange={(e) => p.onCommand(e.target.value)} onKeyDown={(e) => { if (e.key === "Enter" && !p.running) p.onInstall(); }} />
          <div className="rounded-xl bg-slate-50 p-3 text-sm dark:bg-slate-800" data-testid="skill-command-formats">
            <div className="mb-1 font-semibold">{t(`${d}formats_title`)}</div>
            <ul className="flex flex-col gap-1">
              {FORMATS.map((f) => (
                <li key={f.example} className="flex flex-wrap items-center gap-2">
                  <code className="break-all rounded bg-white px-1.5 py-0.5 text-xs dark:bg-slate-900">{f.example}</code>
                  <span className="text-slate-600 dark:text-slate-300">{t(`${d}${f.label}`)}</span>
                </li>
              ))}
            </ul>
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={p.running} onClick={p.onClose}>{t(`${d}cancel`)}</Button>
          <Button disabled={p.running || !p.command.trim() || p.clawhub === "missing"} onClick={p.onInstall} data-testid="skill-command-install">
            {p.running && <Loader2 size={14} className="animate-spin" />}
            {p.running ? t(`${d}installing`) : t(`${d}install`)}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
