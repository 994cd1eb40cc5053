// The diagnostics screen: the back end's system checks, counted by what they
// cover and listed. Its texts are fixed Chinese, the same in both languages.
import { m } from "framer-motion";
import { Activity, CheckCircle2, Loader2, ShieldCheck, Stethoscope, XCircle } from "lucide-react";
import { CheckMessage } from "@/components/doctor-report";
import { cn } from "@/components/ui/cn";
import { useSystemChecks } from "./useSystemChecks";

const INDEX = [
  { title: "环境基础设施", text: "运行时版本、主进程的权限与所需文件是否就绪。" },
  { title: "AI 逻辑链路", text: "已配置的 AI 服务商能否连通并正常流式输出。" },
  { title: "分发触点安全", text: "Webhook 与消息桥接的延迟，以及证书是否有效。" },
];
// The counters, each the passed checks of its category; a check of another
// category is listed but counted nowhere.
const CATEGORIES = [
  { category: "core", label: "核心链路" },
  { category: "network", label: "通信质量" },
  { category: "ai", label: "推理节点" },
];

export default function TestingPage() {
  const { results, running, run } = useSystemChecks();

  const counters = CATEGORIES.map(({ category, label }) => ({
    category,
    label,
    passed: results.filter((r) => r.category === category && r.passed).length,
  }));

  return (
    <div className="mx-auto max-w-5xl space-y-6 p-6" data-testid="testing-page">
      <div className="flex flex-wrap items-center justify-between gap-3">
        <div className="flex items-center gap-3">
          <div className="flex h-11 w-11 items-center justify-center rounded-2xl bg-brand-500 text-white">
            <Stethoscope className="h-6 w-6" />
          </div>
          <div>
            <h2 className="text-xl font-bold">系统体检中心</h2>
            <p className="flex items-center gap-1 text-sm text-slate-600 dark:text-slate-300">
              <span className="h-2 w-2 rounded-full bg-emerald-500" />
              就绪执行全量诊断链路
            </p>
          </div>
        </div>
        <button
          type="button"
          data-testid="testing-run"
          disabled={running}
          onClick={() => void run()}
          className="flex items-center gap-2 whitespace-nowrap rounded-2xl bg-brand-700 px-5 py-2.5 text-sm font-medium text-white hover:bg-brand-800 disabled:opacity-60"
        >
          {running ? <Loader2 className="h-4 w-4 animate-spin" /> : <Activity className="h-4 w-4" />}
          {running ? "正在深度同步诊断..." : "启动全域诊断"}
        </button>
      </div>

      {results.length > 0 ? (
        <>
          <div className="grid gap-3 sm:grid-cols-3">
            {counters.map((c) => (
              <div key={c.category} className="rounded-2xl border border-slate-200 bg-white p-4 dark:border-slate-800 dark:bg-slate-900" data-testid={`testing-counter-${c.category}`}>
                <div className="text-sm text-slate-600 dark:text-slate-300">{c.label}</div>
                <div className="text-2xl font-bold" data-testid="testing-passed">
                  {c.passed} <span className="text-sm font-normal text-slate-600 dark:text-slate-300">/ 项正常</span>
                </div>
              </div>
            ))}
          </div>
          <div className="space-y-3">
            {results.map((r, i) => (
              <m.div
                key={String(r.id)}
                data-testid="testing-result"
                data-passed={r.passed}
                initial={{ opacity: 0, y: 8 }}
                animate={{ opacity: 1, y: 0 }}
                transition={{ delay: i * 0.05 }}
                className={cn(
                  "rounded-2xl border p-4",
                  r.passed ? "border-slate-200 bg-white dark:border-slate-800 dark:bg-slate-900" : "border-rose-200 bg-rose-50/60 dark:border-rose-900 dark:bg-rose-950/30",
                )}
              >
                <div className="flex items-center gap-2">
                  {r.passed ? <CheckCircle2 className="h-5 w-5 text-emerald-500" /> : <XCircle className="h-5 w-5 text-rose-500" />}
                  <span className="min-w-0 break-words font-medium">{r.name}</span>
                  <span className={cn("ml-auto shrink-0 rounded-full px-2 py-0.5 text-xs font-bold", r.passed ? "bg-emerald-100 text-emerald-800" : "bg-rose-100 text-rose-800")}>
                    {r.passed ? "PASS" : "ERROR"}
                  </span>
                </div>
                <CheckMessage
                  check={r}
                  testId="testing-message"
                  className="rounded-xl bg-slate-50 p-3 text-slate-700 dark:bg-slate-950 dark:text-slate-200"
                />
                {!r.passed && r.suggestion && (
                  <div className="mt-3 rounded-xl bg-white p-3 text-sm dark:bg-slate-900" data-testid="testing-suggestion">
                    <div className="font-medium text-rose-700 dark:text-rose-300">专家修复建议</div>
                    <div className="text-slate-600 dark:text-slate-300">{r.suggestion}</div>
                  </div>
                )}
              </m.div>
            ))}
          </div>
        </>
      ) : (
        !running && (
          <div className="flex flex-col items-center rounded-2xl border border-dashed border-slate-300 p-10 text-center dark:border-slate-700" data-testid="testing-empty">
            <ShieldCheck className="h-10 w-10 text-slate-400" />
            <div className="mt-3 font-medium">环境待检</div>
            <div className="text-sm text-slate-600 dark:text-slate-300">点击上方按钮启动 OpenClaw 系统完整性与通信链路校验</div>
          </div>
        )
      )}

      <div className="rounded-2xl bg-slate-900 p-5 text-slate-200">
        <div className="font-semibold">系统排障索引</div>
        <div className="mt-3 grid gap-4 md:grid-cols-3">
          {INDEX.map((c) => (
            <div key={c.title}>
              <div className="text-sm font-medium text-brand-300">{c.title}</div>
              <div className="text-xs text-slate-300">{c.text}</div>
            </div>
          ))}
        </div>
      </div>
    </div>
  );
}
