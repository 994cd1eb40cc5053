// A text drawn as Markdown (GitHub's extensions, every line break a break)
// with fenced code highlighted in a dark panel: the agent's chat replies and
// a task run's output. Only pages import it, so the Markdown and highlighting
// libraries stay out of the start-up script.
import { useState, type ReactNode } from "react";
import Markdown, { type Components } from "react-markdown";
import remarkBreaks from "remark-breaks";
import remarkGfm from "remark-gfm";
import { Highlight, type PrismTheme } from "prism-react-renderer";
import { Check, Copy } from "lucide-react";
import { useTranslation } from "react-i18next";
import { cn } from "./ui/cn";

const codeTheme: PrismTheme = {
  plain: { color: "#d4d4d4", backgroundColor: "#1E1E1E" },
  styles: [
    { types: ["keyword", "builtin", "boolean", "important"], style: { color: "#569CD6" } },
    { types: ["string", "char", "attr-value", "template-string"], style: { color: "#ce9178" } },
    { types: ["comment", "prolog", "doctype", "cdata"], style: { color: "#6a9955" } },
    { types: ["function"], style: { color: "#dcdcaa" } },
    { types: ["number"], style: { color: "#b5cea8" } },
    { types: ["class-name", "maybe-class-name"], style: { color: "#4ec9b0" } },
  ],
};

/** Copies a text to the clipboard; `copied` stays true for 2 s after. */
export function useCopy(): [boolean, (text: string) => void] {
  const [copied, setCopied] = useState(false);
  const copy = (text: string) => {
    void navigator.clipboard?.writeText(text);
    setCopied(true);
    setTimeout(() => setCopied(false), 2000);
  };
  return [copied, copy];
}

export function CodeCopyButton({ code }: { code: string }) {
  const { t } = useTranslation();
  const [copied, copy] = useCopy();
  return (
    <button
      type="button"
      title={t("chat.copy_code")}
      className="flex items-center gap-1 text-xs text-slate-300 hover:text-white"
      onClick={() => copy(code)}
    >
      {copied ? <Check size={14} /> : <Copy size={14} />}
      {copied ? t("chat.copied") : t("chat.copy")}
    </button>
  );
}

function CodePanel({ language, code }: { language: string; code: string }) {
  return (
    <div className="my-3 overflow-hidden rounded-xl border border-slate-700" data-testid="code-panel">
      <div className="flex items-center justify-between bg-[#2d2d2d] px-4 py-2">
        <span className="text-xs font-bold tracking-wider text-slate-300">{language.toUpperCase()}</span>
        <CodeCopyButton code={code} />
      </div>
      <Highlight theme={codeTheme} code={code} language={language}>
        {({ className, style, tokens, getLineProps, getTokenProps }) => (
          <pre
            className={`${className} overflow-x-auto selection:bg-[#264F78]`}
            style={{ ...style, margin: 0, padding: "1rem", fontSize: "13px", lineHeight: 1.6 }}
          >
            {tokens.map((line, i) => (
              <div key={i} {...getLineProps({ line })}>
                {line.map((token, key) => (
                  <span key={key} {...getTokenProps({ token })} />
                ))}
              </div>
            ))}
          </pre>
        )}
      </Highlight>
    </div>
  );
}

function textOf(node: ReactNode): string {
  if (typeof node === "string" || typeof node === "number") return String(node);
  if (Array.isArray(node)) return node.map(textOf).join("");
  return "";
}

interface HastElement {
  type: string;
  tagName?: string;
  properties?: { className?: unknown };
  children?: HastElement[];
}

const components: Components = {
  // A fenced block whose class names a language becomes a panel; other code stays plain.
  pre({ node, children }) {
    const code = (node as HastElement | undefined)?.children?.find((c) => c.type === "element" && c.tagName === "code");
    const classes = code?.properties?.className;
    const names = Array.isArray(classes) ? classes.join(" ") : typeof classes === "string" ? classes : "";
    const match = /language-(\w+)/.exec(names);
    if (match) {
      const child = Array.isArray(children) ? children[0] : children;
      const props = (child as { props?: { children?: ReactNode } } | null)?.props;
      return <CodePanel language={match[1]} code={textOf(props?.children).replace(/\n$/, "")} />;
    }
    return <pre className="my-2 overflow-x-auto rounded-lg bg-slate-100 p-3 text-sm dark:bg-slate-800">{children}</pre>;
  },
  code({ className, children }) {
    return <code className={`${className ?? ""} rounded bg-slate-100 px-1 py-0.5 text-[13px] dark:bg-slate-800`}>{children}</code>;
  },
  // A table keeps its columns readable and scrolls sideways in a box of its own.
  table({ children }) {
    return (
      <div className="my-2 max-w-full overflow-x-auto" data-testid="markdown-table">
        <table className="border-collapse [overflow-wrap:normal]">{children}</table>
      </div>
    );
  },
  a({ href, children }) {
    return (
      <a href={href} target="_blank" rel="noreferrer" className="text-orange-700 underline dark:text-orange-400">
        {children}
      </a>
    );
  },
};

export function MarkdownMessage({ text, className, testId }: { text: string; className?: string; testId?: string }) {
  return (
    <div data-testid={testId} className={cn("min-w-0 space-y-2 text-sm leading-relaxed [&_ol]:list-decimal [&_ol]:pl-5 [&_ul]:list-disc [&_ul]:pl-5 [&_td]:min-w-[5rem] [&_td]:border [&_td]:px-2 [&_th]:whitespace-nowrap [&_th]:border [&_th]:px-2", className)}>
      <Markdown remarkPlugins={[remarkGfm, remarkBreaks]} components={components}>
        {text}
      </Markdown>
    </div>
  );
}
