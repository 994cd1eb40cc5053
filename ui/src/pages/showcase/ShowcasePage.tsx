// A gallery of the interface's own building blocks with fixed demonstration content.
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { m } from "framer-motion";
import { Inbox, Loader2, Plus, RotateCcw } from "lucide-react";
import { Button, buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { listContainer, listItem } from "@/components/ui/motion";
import { Badge } from "@/components/ui/badge";
import { Progress } from "@/components/ui/progress";
import { Skeleton } from "@/components/ui/skeleton";
import { EmptyState } from "@/components/ui/empty-state";
import { ErrorState } from "@/components/ui/error-state";
import { LobsterIcon } from "@/components/ui/lobster-icon";
import { Dialog, DialogContent, DialogDescription, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { Tooltip, TooltipContent, TooltipProvider, TooltipTrigger } from "@/components/ui/tooltip";
import { BrandSpinner, PageLoader } from "@/components/page-loader";
import { cn } from "@/components/ui/cn";
import { useToastStore } from "@/stores/toast-store";

const TABS = ["basic", "forms", "data", "overlay", "feedback", "loading", "states", "icons"] as const;
type Tab = (typeof TABS)[number];

const BADGES: [string, string][] = [
  ["running", "bg-emerald-100 text-emerald-800"],
  ["stopped", "bg-slate-100 text-slate-700"],
  ["error", "bg-rose-100 text-rose-800"],
  ["warning", "bg-amber-100 text-amber-800"],
  ["new", "bg-brand-100 text-brand-800"],
  ["beta", "bg-sky-100 text-sky-800"],
  ["connected", "bg-teal-100 text-teal-800"],
  ["pending", "bg-violet-100 text-violet-800"],
];

const field = "w-full rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100";
const section = "rounded-2xl border border-slate-200 bg-white p-5 dark:border-slate-800 dark:bg-slate-900";

export default function ShowcasePage() {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>("basic");
  const [progress, setProgress] = useState(13);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [popoverOpen, setPopoverOpen] = useState(false);
  const addToast = useToastStore((s) => s.addToast);

  useEffect(() => {
    const timer = setTimeout(() => setProgress(66), 500);
    return () => clearTimeout(timer);
  }, []);

  return (
    <div className="mx-auto max-w-5xl space-y-5 p-6" data-testid="showcase-page">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div>
          <h2 className="text-xl font-bold">{t("dashboard.showcase.title")}</h2>
          <p className="text-sm text-slate-600 dark:text-slate-300">{t("dashboard.showcase.subtitle")}</p>
        </div>
        <div className="flex gap-2">
          <Button variant="outline" size="sm">{t("dashboard.showcase.reset")}</Button>
          <Button size="sm">
            <Plus className="h-4 w-4" />
            {t("dashboard.showcase.new_config")}
          </Button>
        </div>
      </div>
      <div className="flex flex-wrap gap-1 rounded-2xl bg-slate-100 p-1 dark:bg-slate-800">
        {TABS.map((id) => (
          <button key={id} type="button" data-testid={`showcase-tab-${id}`} onClick={() => setTab(id)}
            className={cn("rounded-xl px-3 py-1.5 text-sm", tab === id ? "bg-white font-medium shadow dark:bg-slate-900" : "text-slate-600 dark:text-slate-300")}>
            {t(`dashboard.showcase.tabs.${id}`)}
          </button>
        ))}
      </div>

      {tab === "basic" && (
        <div className={cn(section, "space-y-4")}>
          <div className="flex flex-wrap gap-2" data-testid="showcase-kit-buttons">
            <KitButton className={buttonVariants()}>{t("dashboard.showcase.buttons.default")}</KitButton>
            <KitButton variant="secondary" className={buttonVariants({ variant: "secondary" })}>{t("dashboard.showcase.buttons.secondary")}</KitButton>
            <KitButton variant="outline" className={buttonVariants({ variant: "outline" })}>{t("dashboard.showcase.buttons.outline")}</KitButton>
            <KitButton variant="ghost" className={buttonVariants({ variant: "ghost" })}>{t("dashboard.showcase.buttons.ghost")}</KitButton>
            <KitButton variant="destructive" className={buttonVariants({ variant: "danger" })}>{t("dashboard.showcase.buttons.danger")}</KitButton>
            <KitButton disabled className={buttonVariants()}>{t("dashboard.showcase.buttons.disabled")}</KitButton>
            <KitButton disabled className={buttonVariants()}>
              <Loader2 className="animate-spin" aria-hidden="true" />
              {t("dashboard.showcase.buttons.loading")}
            </KitButton>
            <KitButton size="sm" className={buttonVariants({ size: "sm" })}>{t("dashboard.showcase.buttons.small")}</KitButton>
            <KitButton size="lg" className={buttonVariants({ size: "lg" })}>{t("dashboard.showcase.buttons.large")}</KitButton>
            <KitButton variant="link" className="text-brand-700 dark:text-brand-300">{t("dashboard.showcase.buttons.link")}</KitButton>
            <KitButton size="icon" className={cn(buttonVariants({ variant: "outline" }), "h-10 w-10 px-0")} aria-label={t("dashboard.showcase.new_config")}>
              <Plus aria-hidden="true" />
            </KitButton>
          </div>
          <div className="flex flex-wrap gap-2" data-testid="showcase-buttons">
            <Button>{t("dashboard.showcase.buttons.default")}</Button>
            <Button variant="secondary">{t("dashboard.showcase.buttons.secondary")}</Button>
            <Button variant="outline">{t("dashboard.showcase.buttons.outline")}</Button>
            <Button variant="ghost">{t("dashboard.showcase.buttons.ghost")}</Button>
            <Button variant="danger">{t("dashboard.showcase.buttons.danger")}</Button>
            <Button disabled>{t("dashboard.showcase.buttons.disabled")}</Button>
            <Button loading loadingText={t("dashboard.showcase.buttons.loading")}>{t("dashboard.showcase.save")}</Button>
            <Button size="sm" icon={<Plus className="h-4 w-4" />}>{t("dashboard.showcase.buttons.small")}</Button>
            <Button size="lg" icon={<RotateCcw className="h-4 w-4" />} iconPosition="right">{t("dashboard.showcase.buttons.large")}</Button>
          </div>
          <m.div className="flex flex-wrap gap-2" variants={listContainer} initial="hidden" animate="show">
            {BADGES.map(([label, look]) => (
              <m.div key={label} variants={listItem}>
                <Badge className={look}>{t(`dashboard.showcase.badges.${label}`)}</Badge>
              </m.div>
            ))}
          </m.div>
          <TooltipProvider>
            <Tooltip>
              <TooltipTrigger asChild>
                <KitButton variant="outline" className="rounded-xl border px-3 py-1.5">
                  {t("dashboard.showcase.tooltip_trigger")}
                </KitButton>
              </TooltipTrigger>
              <TooltipContent>{t("dashboard.showcase.tooltip")}</TooltipContent>
            </Tooltip>
          </TooltipProvider>
        </div>
      )}

      {tab === "forms" && (
        <div className={cn(section, "grid gap-4 md:grid-cols-2")}>
          <label className="text-sm">API Key<input type="password" className={field} defaultValue="sk-demo-key" /></label>
          <label className="text-sm">
            {t("dashboard.showcase.model")}
            <select className={field} defaultValue="claude-sonnet">
              <option value="claude-sonnet">Claude Sonnet</option>
              <option value="gpt-4o">GPT-4o</option>
              <option value="deepseek-chat">DeepSeek Chat</option>
            </select>
          </label>
          <label className="flex items-center gap-2 text-sm"><input type="checkbox" />{t("dashboard.showcase.autostart")}</label>
          <label className="flex items-center gap-2 text-sm"><input type="checkbox" defaultChecked />{t("dashboard.showcase.verbose")}</label>
        </div>
      )}

      {tab === "data" && (
        <div className={section}>
          <div className="mb-2 font-medium">{t("dashboard.showcase.queue")}</div>
          <table className="w-full text-sm">
            <thead><tr className="text-left text-slate-600 dark:text-slate-300"><th>{t("dashboard.showcase.col_task")}</th><th>{t("dashboard.showcase.col_status")}</th><th>{t("dashboard.showcase.col_progress")}</th></tr></thead>
            <tbody><tr><td>{t("dashboard.showcase.sync_index")}</td><td>{t("dashboard.showcase.badges.running")}</td><td>{progress}%</td></tr></tbody>
          </table>
          <div className="mt-3 text-xs text-slate-600 dark:text-slate-300">{t("dashboard.showcase.overall")} <span data-testid="showcase-progress">{progress}%</span></div>
          <Progress value={progress} className="mt-1" />
        </div>
      )}

      {tab === "overlay" && (
        <div className={cn(section, "flex gap-3")}>
          <Button onClick={() => setDialogOpen(true)}>{t("dashboard.showcase.open_dialog")}</Button>
          <Dialog open={dialogOpen} onOpenChange={setDialogOpen}>
            <DialogContent>
              <DialogHeader>
                <DialogTitle>{t("dashboard.showcase.settings")}</DialogTitle>
                <DialogDescription>{t("dashboard.showcase.settings_desc")}</DialogDescription>
              </DialogHeader>
              <label className="text-sm">{t("dashboard.showcase.username")}<input className={field} defaultValue="lobster" /></label>
              <label className="text-sm">
                {t("dashboard.showcase.language")}
                <select className={field} defaultValue="zh">
                  <option value="zh">简体中文</option>
                  <option value="en">English</option>
                </select>
              </label>
              <DialogFooter><Button onClick={() => setDialogOpen(false)}>{t("dashboard.showcase.save")}</Button></DialogFooter>
            </DialogContent>
          </Dialog>
          <Popover open={popoverOpen} onOpenChange={setPopoverOpen}>
            <PopoverTrigger asChild><Button variant="outline">{t("dashboard.showcase.open_popover")}</Button></PopoverTrigger>
            <PopoverContent><label className="text-sm">{t("dashboard.showcase.name")}<input className={field} /></label></PopoverContent>
          </Popover>
        </div>
      )}

      {tab === "feedback" && (
        <div className={cn(section, "flex gap-3")}>
          <Button onClick={() => addToast(t("dashboard.showcase.toast_success"), "success")}>{t("dashboard.showcase.success_toast")}</Button>
          <Button variant="danger" onClick={() => addToast(t("dashboard.showcase.toast_error"), "error")}>{t("dashboard.showcase.error_toast")}</Button>
        </div>
      )}

      {tab === "loading" && (
        <div className={cn(section, "space-y-4")}>
          <Skeleton />
          <div className="space-y-2"><Skeleton width="w-full" /><Skeleton width="w-3/4" /><Skeleton width="w-1/2" /></div>
          <Skeleton count={4} height="h-6" />
          <div className="flex gap-3"><Skeleton circle height="h-10" width="w-10" /><Skeleton circle height="h-10" width="w-10" /><Skeleton circle height="h-10" width="w-10" /></div>
          <div className="flex items-end gap-6"><BrandSpinner size="sm" /><BrandSpinner size="md" /><BrandSpinner size="lg" /></div>
        </div>
      )}

      {tab === "states" && (
        <div className="grid gap-4 md:grid-cols-2">
          <EmptyState icon={<Inbox className="h-8 w-8" />} title={t("dashboard.showcase.empty_title")} description={t("dashboard.showcase.empty_desc")}
            action={{ label: t("dashboard.showcase.create"), onClick: () => addToast(t("dashboard.showcase.creating"), "info") }} />
          <ErrorState title={t("dashboard.showcase.error_title")} message={t("dashboard.showcase.error_message")}
            actions={[{ label: t("dashboard.showcase.retry"), icon: <RotateCcw className="h-4 w-4" />, onClick: () => addToast(t("dashboard.showcase.reconnecting"), "info") }]} />
        </div>
      )}

      {tab === "icons" && (
        <div className={cn(section, "space-y-4")}>
          <div className="flex items-center gap-4">
            <LobsterIcon className="h-10 w-10 text-brand-500" />
            <LobsterIcon className="h-10 w-10" color="#10b981" />
            <LobsterIcon className="h-10 w-10" color="#3b82f6" />
            <LobsterIcon className="h-10 w-10" color="#8b5cf6" />
          </div>
          <div className="flex items-end gap-4 text-brand-500">
            <LobsterIcon className="h-4 w-4" /><LobsterIcon className="h-6 w-6" /><LobsterIcon className="h-8 w-8" /><LobsterIcon className="h-12 w-12" />
          </div>
          <div className="flex gap-4">
            <PageLoader centered={false} size="sm" className="" /><PageLoader centered={false} size="md" className="" /><PageLoader centered={false} size="lg" className="" />
          </div>
        </div>
      )}
    </div>
  );
}
