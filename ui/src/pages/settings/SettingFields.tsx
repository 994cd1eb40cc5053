// One row of a settings card: its label and the control that edits its
// member(s) of the form.
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { ChevronDown } from "lucide-react";
import type { JsonValue } from "@/lib/commands";
import { cn } from "@/components/ui/cn";
import { Switch } from "@/components/ui/switch";
import {
  chosenOption,
  numberFromText,
  switchIsOn,
  valueAt,
  isNumberText,
  withOption,
  type SettingField,
  type SettingsCard,
  type SettingsForm,
} from "./document-settings";

const control =
  "w-full min-w-0 rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 " +
  "dark:border-slate-700 dark:bg-slate-800 dark:text-slate-100 disabled:opacity-60";

interface RowProps {
  field: SettingField;
  card: SettingsCard;
  form: SettingsForm;
  /** The document as stored: a secret's presence is read from it, never shown. */
  stored: JsonValue | null;
  disabled: boolean;
  /** OpenClaw refused the last save for this field: marked, and tied to the save's error. */
  invalid?: boolean;
  onChange: (update: (form: SettingsForm) => SettingsForm) => void;
}

function Label({ htmlFor, text, desc }: { htmlFor?: string; text: string; desc?: string }) {
  return (
    <div className="min-w-0">
      <label htmlFor={htmlFor} className="text-sm font-medium normal-case tracking-normal text-slate-800 dark:text-slate-100">{text}</label>
      {desc && <p className="text-xs text-slate-500 dark:text-slate-400">{desc}</p>}
    </div>
  );
}

// The web view's colour input takes no focus from Tab: a button shows the
// colour and its value and opens the input's picker, which stays under it.
function ColorField({ id, value, disabled, onPick }: { id: string; value: string; disabled: boolean; onPick: (colour: string) => void }) {
  const picker = useRef<HTMLInputElement>(null);
  const open = () => {
    const input = picker.current;
    if (!input) return;
    try {
      input.showPicker();
    } catch {
      input.click();
    }
  };
  return (
    <span className="relative inline-flex">
      <button type="button" id={id} data-testid={id} disabled={disabled} onClick={open}
        className="flex h-9 items-center gap-2 rounded-lg border border-slate-200 bg-white px-2 font-mono text-xs text-slate-700 disabled:opacity-50 dark:border-slate-700 dark:bg-slate-800 dark:text-slate-200">
        <span aria-hidden="true" className="h-5 w-8 rounded border border-slate-300 dark:border-slate-600" style={{ backgroundColor: value }} />
        {value}
      </button>
      <input ref={picker} type="color" tabIndex={-1} aria-hidden="true" disabled={disabled} value={value}
        className="pointer-events-none absolute inset-0 h-full w-full opacity-0"
        onChange={(e) => onPick(e.target.value.toUpperCase())} />
    </span>
  );
}

export function SettingFieldRow({ field, card, form, stored, disabled, invalid = false, onChange }: RowProps) {
  const { t } = useTranslation();
  const [secretText, setSecretText] = useState("");
  const id = `setting-${field.id}`;
  // A field under a switch shows only while that switch is on.
  if ("showWhen" in field && field.showWhen) {
    const parent = card.fields.find((f) => f.id === field.showWhen);
    if (parent?.kind === "switch" && !switchIsOn(parent, form)) return null;
  }
  const row = "flex flex-col gap-2 py-3 sm:flex-row sm:items-center sm:justify-between";
  const marked = invalid
    ? { "aria-invalid": true, "aria-describedby": "settings-save-error", "data-invalid": "" }
    : {};
  const markedLook = invalid && "border-rose-500 ring-1 ring-rose-500 dark:border-rose-400 dark:ring-rose-400";

  switch (field.kind) {
    case "switch": {
      const on = switchIsOn(field, form);
      return (
        <div className={row}>
          <Label htmlFor={id} text={t(field.label)} desc={field.desc && t(field.desc)} />
          <Switch id={id} checked={on} disabled={disabled} data-testid={id}
            onCheckedChange={(next) => onChange((f) => ({ ...f, [field.path]: next ? field.on : field.off }))} />
        </div>
      );
    }
    case "number": {
      const v = form[field.path];
      return (
        <div className={row}>
          <Label htmlFor={id} text={t(field.label)} desc={field.help && t(field.help)} />
          <input id={id} type="number" inputMode={field.integer ? "numeric" : "decimal"} className={cn(control, "sm:w-40", markedLook)} {...marked}
            min={field.min} max={field.max} step={field.integer ? 1 : "any"} disabled={disabled} data-testid={id}
            placeholder={field.placeholder ? (isNumberText(field.placeholder) ? field.placeholder : t(field.placeholder)) : undefined}
            value={typeof v === "number" ? String(v) : ""}
            onChange={(e) => {
              const next = numberFromText(e.target.value, field.integer);
              onChange((f) => ({ ...f, [field.path]: next }));
            }} />
        </div>
      );
    }
    case "choice": {
      const chosen = chosenOption(form, field.options);
      return (
        <div className={row}>
          <Label htmlFor={id} text={t(field.label)} desc={field.desc && t(field.desc)} />
          {/* Drawn by the page, not the toolkit: a native one stays white in dark mode. */}
          <div className="relative sm:w-48">
            <select id={id} className={cn(control, "appearance-none pr-9", markedLook)} {...marked} value={chosen} disabled={disabled} data-testid={id}
              onChange={(e) => onChange((f) => withOption(f, field.options[Number(e.target.value)]))}>
              {field.options.map((o, i) => (
                <option key={i} value={i}>{o.literal ? o.label : t(o.label)}</option>
              ))}
            </select>
            <ChevronDown size={16} aria-hidden="true" className="pointer-events-none absolute right-3 top-1/2 -translate-y-1/2 text-slate-500 dark:text-slate-400" />
          </div>
        </div>
      );
    }
    case "color": {
      const v = form[field.path];
      return (
        <div className={row}>
          <Label htmlFor={id} text={t(field.label)} desc={field.desc && t(field.desc)} />
          <div className="flex items-center gap-2">
            <ColorField id={id} disabled={disabled} value={typeof v === "string" && /^#[0-9a-f]{6}$/i.test(v) ? v : field.fallback}
              onPick={(colour) => onChange((f) => ({ ...f, [field.path]: colour }))} />
            <button type="button" disabled={disabled || v === undefined} className="whitespace-nowrap text-xs text-slate-600 underline disabled:opacity-50 dark:text-slate-300"
              onClick={() => onChange((f) => ({ ...f, [field.path]: undefined }))}>
              {t("settings.security.default")}
            </button>
          </div>
        </div>
      );
    }
    case "secret": {
      const storedSecret = valueAt(stored, field.path);
      const present = form[field.path] !== undefined;
      return (
        <div className="flex flex-col gap-2 py-3">
          <Label htmlFor={id} text={t(field.label)} desc={field.note && t(field.note)} />
          <div className="flex flex-wrap items-center gap-2">
            <input id={id} type="password" autoComplete="off" className={cn(control, "flex-1", markedLook)} {...marked} disabled={disabled} data-testid={id}
              placeholder={present && secretText === "" ? t("settings.document.secret_kept") : t(field.placeholder)}
              value={secretText}
              onChange={(e) => {
                const text = e.target.value;
                setSecretText(text);
                onChange((f) => ({ ...f, [field.path]: text === "" ? storedSecret : text }));
              }} />
            {present && (
              <button type="button" disabled={disabled} className="whitespace-nowrap text-xs text-rose-700 underline dark:text-rose-300"
                data-testid={`${id}-clear`}
                onClick={() => {
                  setSecretText("");
                  onChange((f) => ({ ...f, [field.path]: undefined }));
                }}>
                {t("settings.document.secret_clear")}
              </button>
            )}
          </div>
        </div>
      );
    }
    case "fixed":
      return (
        <div className={row}>
          <Label text={t(field.label)} desc={t(field.note)} />
          <span className="font-mono text-sm" data-testid={id}>{field.value}</span>
        </div>
      );
  }
}
