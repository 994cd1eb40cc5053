import type { JsonValue } from "@/lib/commands";

// The channel catalogue: which settings each channel type has and how each is
// entered. Texts here are defaults; the text tables win where they hold one.
export type FieldType = "text" | "password" | "number" | "switch" | "select";

export interface FieldOption {
  value: string;
  label: string;
}

export interface ChannelField {
  key: string;
  label: string;
  type: FieldType;
  placeholder?: string;
  required?: boolean;
  description?: string;
  options?: FieldOption[];
  /** The option shown while the form holds no value (selects). */
  unsetValue?: string;
  /** A comma-separated list in the form, a list of texts in the document. */
  list?: boolean;
}

export interface ChannelEntry {
  name: string;
  icon: string;
  color: string;
  bgColor: string;
  docsUrl?: string;
  fields: ChannelField[];
  securityFields: ChannelField[];
}

const DOCS = "https://docs.openclaw.ai/channels/";

const DM_POLICIES: FieldOption[] = [
  { value: "pairing", label: "配对模式" },
  { value: "allowlist", label: "白名单模式" },
  { value: "open", label: "开放模式" },
  { value: "disabled", label: "禁用" },
];
// OpenClaw's group policies; it treats an unset one as an allowlist.
const GROUP_POLICIES: FieldOption[] = [
  { value: "allowlist", label: "白名单模式" },
  { value: "open", label: "开放模式" },
  { value: "disabled", label: "禁用" },
];

const dmPolicy = (label: string, description?: string, options = DM_POLICIES): ChannelField => ({
  key: "dmPolicy",
  label,
  type: "select",
  options,
  unsetValue: "pairing",
  description,
});
const groupPolicy = (description?: string): ChannelField => ({
  key: "groupPolicy",
  label: "群组策略",
  type: "select",
  options: GROUP_POLICIES,
  unsetValue: "allowlist",
  description,
});
const allowFrom = (label: string, placeholder: string, description?: string): ChannelField => ({
  key: "allowFrom",
  label,
  type: "text",
  placeholder,
  description,
  list: true,
});

/** The channel types the page describes, by type; any other type has no panel. */
export const ChannelCatalog: Record<string, ChannelEntry> = {
  telegram: {
    name: "Telegram",
    icon: "💬",
    color: "text-sky-500",
    bgColor: "bg-sky-500/10",
    docsUrl: `${DOCS}telegram`,
    fields: [
      { key: "botToken", label: "机器人令牌", type: "password", required: true, placeholder: "从 @BotFather 获取", description: "您的 Telegram 机器人 API 令牌" },
    ],
    securityFields: [
      dmPolicy("私信策略", "控制谁可以私信与机器人交互"),
      groupPolicy("控制机器人在群组中的响应行为"),
      allowFrom("授权名单", "逗号分隔的标识符列表", "白名单模式下的授权账号列表"),
    ],
  },
  whatsapp: {
    name: "WhatsApp",
    icon: "🟢",
    color: "text-green-500",
    bgColor: "bg-green-500/10",
    docsUrl: `${DOCS}whatsapp`,
    fields: [
      { key: "sendReadReceipts", label: "发送已读回执", type: "switch", description: "是否在读取消息后向对方显示已读状态" },
      { key: "textChunkLimit", label: "文本分流限制", type: "number", placeholder: "4000", description: "超过此长度的消息将自动分割发送" },
      { key: "mediaMaxMb", label: "媒体大小限制 (MB)", type: "number", placeholder: "16", description: "允许处理的最大文件体积" },
    ],
    securityFields: [dmPolicy("私聊策略"), groupPolicy(), allowFrom("授权手机号", "例如: +86123..., +1555...")],
  },
  discord: {
    name: "Discord",
    icon: "#",
    color: "text-indigo-500",
    bgColor: "bg-indigo-500/10",
    docsUrl: `${DOCS}discord`,
    fields: [
      { key: "token", label: "机器人令牌", type: "password", required: true, placeholder: "Discord 机器人令牌" },
      { key: "allowBots", label: "允许响应其他机器人", type: "switch", description: "智能体是否会对其他机器人的消息做出反应" },
    ],
    securityFields: [dmPolicy("私聊策略"), allowFrom("授权用户 ID", "Discord 用户 IDs")],
  },
  feishu: {
    name: "飞书",
    icon: "🗨️",
    color: "text-blue-500",
    bgColor: "bg-blue-500/10",
    docsUrl: `${DOCS}feishu`,
    fields: [
      { key: "appId", label: "应用 ID", type: "text", required: true, placeholder: "cli_..." },
      { key: "appSecret", label: "应用密钥", type: "password", required: true, placeholder: "App Secret" },
      { key: "encryptKey", label: "加密密钥", type: "password", placeholder: "Encrypt Key (可选)", description: "飞书事件订阅的解密密钥" },
      { key: "verificationToken", label: "验证令牌", type: "password", placeholder: "Verification Token", description: "事件订阅的校验令牌" },
      { key: "webhookPath", label: "Webhook 路径", type: "text", placeholder: "/api/v1/feishu/events", description: "如果不使用默认的 WebSocket 模式，请配置此项" },
    ],
    securityFields: [dmPolicy("私信策略"), allowFrom("授权用户 ID", "飞书 OpenID / 用户 ID")],
  },
  slack: {
    name: "Slack",
    icon: "✳️",
    color: "text-purple-500",
    bgColor: "bg-purple-500/10",
    docsUrl: `${DOCS}slack`,
    fields: [
      // OpenClaw's own names for the two tokens.
      { key: "botToken", label: "机器人令牌", type: "password", required: true, placeholder: "xoxb-...", description: "Slack Bot User OAuth Token" },
      { key: "appToken", label: "应用令牌", type: "password", required: true, placeholder: "xapp-...", description: "用于 Socket Mode 的 App-level Token" },
    ],
    securityFields: [dmPolicy("私聊策略", undefined, DM_POLICIES.filter((p) => p.value !== "disabled"))],
  },
  wecom: {
    name: "企业微信",
    icon: "🟦",
    color: "text-blue-700",
    bgColor: "bg-blue-700/10",
    fields: [
      { key: "corpId", label: "企业 ID", type: "text", required: true, description: "企业微信管理后台的企业 ID" },
      { key: "agentId", label: "应用 ID", type: "text", required: true, description: "自建应用的 AgentId" },
      { key: "secret", label: "应用密钥", type: "password", required: true, description: "自建应用的 Secret" },
    ],
    securityFields: [allowFrom("授权用户 ID", "企业微信用户账号")],
  },
  imessage: {
    name: "iMessage",
    icon: "💭",
    color: "text-sky-400",
    bgColor: "bg-sky-400/10",
    // The panel's own switch is the channel's `enabled`: no second one here.
    fields: [],
    securityFields: [],
  },
};

export type FormValues = Record<string, JsonValue>;

function fieldsOf(type: string): ChannelField[] {
  const entry = ChannelCatalog[type];
  return entry ? [...entry.fields, ...entry.securityFields] : [];
}

// The channel-test targets that travel in a channel's record from the env
// file: they are no setting of the channel itself.
const TEST_TARGETS = new Set(["userId", "testChannelId", "testChatId"]);

const filled = (v: JsonValue | undefined) => v !== undefined && v !== null && (typeof v !== "string" || v.trim() !== "");

/**
 * Whether a channel has what it needs to connect: every required setting of
 * its catalogue entry filled in, or, for a type without required settings, any
 * stored setting at all.
 */
export function isConfigured(type: string, config: Record<string, JsonValue> | undefined): boolean {
  const stored = config ?? {};
  const required = (ChannelCatalog[type]?.fields ?? []).filter((f) => f.required);
  if (required.length > 0) return required.every((f) => filled(stored[f.key]));
  return Object.entries(stored).some(([k, v]) => !TEST_TARGETS.has(k) && filled(v));
}

/** The form for a stored configuration: lists are shown joined with ", ". */
export function formFromConfig(type: string, config: Record<string, JsonValue> | undefined): FormValues {
  const form: FormValues = { ...(config ?? {}) };
  for (const f of fieldsOf(type)) {
    const v = form[f.key];
    if (f.list && Array.isArray(v)) form[f.key] = v.map(String).join(", ");
  }
  return form;
}

/**
 * The configuration to send for a form, in the types OpenClaw reads: numbers as
 * numbers (an empty field leaves the key out), lists as lists, and the "*" that
 * an open DM policy requires among the senders.
 */
export function configFromForm(type: string, form: FormValues): Record<string, JsonValue> {
  const out: Record<string, JsonValue> = { ...form };
  for (const f of fieldsOf(type)) {
    if (!(f.key in out)) continue;
    const v = out[f.key];
    if (f.type === "number") {
      const text = typeof v === "number" ? String(v) : String(v ?? "").trim();
      const n = Number(text);
      if (text === "" || !Number.isFinite(n)) delete out[f.key];
      else out[f.key] = n;
    } else if (f.list) {
      const items = Array.isArray(v) ? v.map(String) : String(v ?? "").split(",");
      out[f.key] = items.map((s) => s.trim()).filter((s) => s !== "");
    }
  }
  if (out.dmPolicy === "open") {
    const list = Array.isArray(out.allowFrom) ? (out.allowFrom as string[]) : [];
    if (!list.includes("*")) out.allowFrom = [...list, "*"];
  }
  return out;
}
