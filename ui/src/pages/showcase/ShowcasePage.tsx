// A gallery of the interface's own building blocks with fixed demonstration
// content, its texts fixed Chinese in both languages.
import { useEffect, useState } from "react";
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

const TAB_LABELS: Record<Tab, string> = {
  basic: "基础组件",
  forms: "表单与输入",
  data: "数据展示",
  overlay: "弹窗组件",
  feedback: "反馈组件",
  loading: "加载状态",
  states: "状态页面",
  icons: "图标组件",
};

const BADGES: [string, string][] = [
  ["运行中", "bg-emerald-100 text-emerald-800"],
  ["已停止", "bg-slate-100 text-slate-700"],
  ["错误", "bg-rose-100 text-rose-800"],
  ["警告", "bg-amber-100 text-amber-800"],
  ["新", "bg-brand-100 text-brand-800"],
  ["测试版", "bg-sky-100 text-sky-800"],
  ["已连接", "bg-teal-100 text-teal-800"],
  ["待处理", "bg-violet-100 text-violet-800"],
];

const field = "w-full rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100";
const section = "rounded-2xl border border-slate-200 bg-white p-5 dark:border-slate-800 dark:bg-slate-900";

export default function ShowcasePage() {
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
          <h2 className="text-xl font-bold">UI 组件库展示</h2>
          <p className="text-sm text-slate-600 dark:text-slate-300">基于 Radix 组件与 Tailwind 构建，保持 Tarnwick 的品牌橙色风格</p>
        </div>
        <div className="flex gap-2">
          <Button variant="outline" size="sm">重置</Button>
          <Button size="sm">
            <Plus className="h-4 w-4" />
            新建配置
          </Button>
        </div>
      </div>
      <div className="flex flex-wrap gap-1 rounded-2xl bg-slate-100 p-1 dark:bg-slate-800">
        {TABS.map((id) => (
          <button key={id} type="button" data-testid={`showcase-tab-${id}`} onClick={() => setTab(id)}
            className={cn("rounded-xl px-3 py-1.5 text-sm", tab === id ? "bg-white font-medium shadow dark:bg-slate-900" : "text-slate-600 dark:text-slate-300")}>
            {TAB_LABELS[id]}
          </button>
        ))}
      </div>

      {tab === "basic" && (
        <div className={cn(section, "space-y-4")}>
          <div className="flex flex-wrap gap-2" data-testid="showcase-kit-buttons">
            <KitButton className={buttonVariants()}>默认</KitButton>
            <KitButton variant="secondary" className={buttonVariants({ variant: "secondary" })}>次要</KitButton>
            <KitButton variant="outline" className={buttonVariants({ variant: "outline" })}>描边</KitButton>
            <KitButton variant="ghost" className={buttonVariants({ variant: "ghost" })}>幽灵</KitButton>
            <KitButton variant="destructive" className={buttonVariants({ variant: "danger" })}>危险</KitButton>
            <KitButton disabled className={buttonVariants()}>禁用</KitButton>
            <KitButton disabled className={buttonVariants()}>
              <Loader2 className="animate-spin" aria-hidden="true" />
              加载中
            </KitButton>
            <KitButton size="sm" className={buttonVariants({ size: "sm" })}>小号</KitButton>
            <KitButton size="lg" className={buttonVariants({ size: "lg" })}>大号</KitButton>
            <KitButton variant="link" className="text-brand-700 dark:text-brand-300">链接</KitButton>
            <KitButton size="icon" className={cn(buttonVariants({ variant: "outline" }), "h-10 w-10 px-0")} aria-label="新建配置">
              <Plus aria-hidden="true" />
            </KitButton>
          </div>
          <div className="flex flex-wrap gap-2" data-testid="showcase-buttons">
            <Button>默认</Button>
            <Button variant="secondary">次要</Button>
            <Button variant="outline">描边</Button>
            <Button variant="ghost">幽灵</Button>
            <Button variant="danger">危险</Button>
            <Button disabled>禁用</Button>
            <Button loading loadingText="加载中">保存</Button>
            <Button size="sm" icon={<Plus className="h-4 w-4" />}>小号</Button>
            <Button size="lg" icon={<RotateCcw className="h-4 w-4" />} iconPosition="right">大号</Button>
          </div>
          <m.div className="flex flex-wrap gap-2" variants={listContainer} initial="hidden" animate="show">
            {BADGES.map(([label, look]) => (
              <m.div key={label} variants={listItem}>
                <Badge className={look}>{label}</Badge>
              </m.div>
            ))}
          </m.div>
          <TooltipProvider>
            <Tooltip>
              <TooltipTrigger asChild>
                <KitButton variant="outline" className="rounded-xl border px-3 py-1.5">
                  悬停查看提示
                </KitButton>
              </TooltipTrigger>
              <TooltipContent>这是一个提示</TooltipContent>
            </Tooltip>
          </TooltipProvider>
        </div>
      )}

      {tab === "forms" && (
        <div className={cn(section, "grid gap-4 md:grid-cols-2")}>
          <label className="text-sm">API Key<input type="password" className={field} defaultValue="sk-demo-key" /></label>
          <label className="text-sm">
            模型
            <select className={field} defaultValue="claude-sonnet">
              <option value="claude-sonnet">Claude Sonnet</option>
              <option value="gpt-4o">GPT-4o</option>
              <option value="deepseek-chat">DeepSeek Chat</option>
            </select>
          </label>
          <label className="flex items-center gap-2 text-sm"><input type="checkbox" />启动时自动运行</label>
          <label className="flex items-center gap-2 text-sm"><input type="checkbox" defaultChecked />详细日志模式</label>
        </div>
      )}

      {tab === "data" && (
        <div className={section}>
          <div className="mb-2 font-medium">任务队列状态</div>
          <table className="w-full text-sm">
            <thead><tr className="text-left text-slate-600 dark:text-slate-300"><th>任务</th><th>状态</th><th>进度</th></tr></thead>
            <tbody><tr><td>同步技能索引</td><td>运行中</td><td>{progress}%</td></tr></tbody>
          </table>
          <div className="mt-3 text-xs text-slate-600 dark:text-slate-300">总体进度 <span data-testid="showcase-progress">{progress}%</span></div>
          <Progress value={progress} className="mt-1" />
        </div>
      )}

      {tab === "overlay" && (
        <div className={cn(section, "flex gap-3")}>
          <Button onClick={() => setDialogOpen(true)}>打开设置对话框</Button>
          <Dialog open={dialogOpen} onOpenChange={setDialogOpen}>
            <DialogContent>
              <DialogHeader>
                <DialogTitle>设置</DialogTitle>
                <DialogDescription>修改用户名与界面语言</DialogDescription>
              </DialogHeader>
              <label className="text-sm">用户名<input className={field} defaultValue="lobster" /></label>
              <label className="text-sm">
                语言
                <select className={field} defaultValue="zh">
                  <option value="zh">简体中文</option>
                  <option value="en">English</option>
                </select>
              </label>
              <DialogFooter><Button onClick={() => setDialogOpen(false)}>保存</Button></DialogFooter>
            </DialogContent>
          </Dialog>
          <Popover open={popoverOpen} onOpenChange={setPopoverOpen}>
            <PopoverTrigger asChild><Button variant="outline">打开弹出框</Button></PopoverTrigger>
            <PopoverContent><label className="text-sm">名称<input className={field} /></label></PopoverContent>
          </Popover>
        </div>
      )}

      {tab === "feedback" && (
        <div className={cn(section, "flex gap-3")}>
          <Button onClick={() => addToast("操作成功完成！", "success")}>成功提示</Button>
          <Button variant="danger" onClick={() => addToast("操作失败，请重试", "error")}>错误提示</Button>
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
          <EmptyState icon={<Inbox className="h-8 w-8" />} title="暂无数据" description="还没有任何配置"
            action={{ label: "创建配置", onClick: () => addToast("开始创建新配置", "info") }} />
          <ErrorState title="连接失败" message="无法连接到网关服务"
            actions={[{ label: "重试", icon: <RotateCcw className="h-4 w-4" />, onClick: () => addToast("正在重新连接...", "info") }]} />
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
