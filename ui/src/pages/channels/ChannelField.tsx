// One field of a channel's settings or access policies: a switch, a choice
// or a text (a password can be shown).
import { useTranslation } from "react-i18next";
import { Eye, EyeOff } from "lucide-react";
import type { JsonValue } from "@/lib/commands";
import { Badge } from "@/components/ui/badge";
import type { ChannelField as Field, FormValues } from "./catalog";

interface Props {
  type: string;
  field: Field;
  security: boolean;
  form: FormValues;
  setForm: (update: (f: FormValues) => FormValues) => void;
  /** The keys of the password fields shown in the clear. */
  shown: Set<string>;
  toggleShown: (key: string) => void;
}

export default function ChannelField({ type, field, security, form, setForm, shown, toggleShown }: Props) {
  const { t } = useTranslation();
  const label = (part: "label" | "desc" | "placeholder") => {
    const fallback = part === "label" ? field.label : part === "desc" ? field.description : field.placeholder;
    return t(`channels.types.${type}.fields.${field.key}.${part}`, { defaultValue: fallback ?? "" });
  };
  const value = form[field.key];
  const set = (v: JsonValue) => setForm((f) => ({ ...f, [field.key]: v }));
  const id = `channel-field-${field.key}`;
  let input;
  if (field.type === "switch") {
    input = <input id={id} type="checkbox" role="switch" checked={value === true} onChange={(e) => set(e.target.checked)} />;
  } else if (field.type === "select") {
    input = (
      <select
        id={id}
        className="rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100"
        value={typeof value === "string" ? value : field.unsetValue ?? "pairing"}
        onChange={(e) => set(e.target.value)}
      >
        {(field.options ?? []).map((o) => (
          <option key={o.value} value={o.value}>
            {t(`channels.types.policies.${o.value}`, { defaultValue: o.label })}
          </option>
        ))}
      </select>
    );
  } else {
    const hidden = field.type === "password" && !shown.has(field.key);
    input = (
      <div className="flex items-center gap-2">
        <input
          id={id}
          className="w-full min-w-0 rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100"
          type={field.type === "number" ? "number" : hidden ? "password" : "text"}
          placeholder={label("placeholder") || undefined}
          value={value === undefined || value === null ? "" : String(value)}
          onChange={(e) => set(e.target.value)}
        />
        {field.type === "password" && (
          <button
            type="button"
            aria-label={t(hidden ? "channels.show_password" : "channels.hide_password")}
            onClick={() => toggleShown(field.key)}
          >
            {hidden ? <Eye size={16} /> : <EyeOff size={16} />}
          </button>
        )}
        {security && field.type === "text" && <Badge>{t("channels.security.id_list")}</Badge>}
      </div>
    );
  }
  const desc = label("desc");
  return (
    <div className="flex flex-col gap-1 py-2">
      <label htmlFor={id} className="text-sm font-bold">
        {label("label")}
        {field.required && <span className="text-rose-700 dark:text-rose-400"> *</span>}
      </label>
      {(security || desc) && <p className="text-xs text-slate-600 dark:text-slate-300">{desc}</p>}
      {input}
    </div>
  );
}
