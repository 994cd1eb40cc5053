// The provider's key, hidden unless the user shows it; an empty key keeps the stored one.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { Eye, EyeOff } from "lucide-react";
import { Badge } from "@/components/ui/badge";
import { cn } from "@/components/ui/cn";
import { field, label } from "./provider-styles";

interface Props {
  value: string;
  onChange: (value: string) => void;
  /** Whether the provider being edited already has a key stored. */
  stored: boolean;
}

export function ApiKeyField({ value, onChange, stored }: Props) {
  const { t } = useTranslation();
  const [showKey, setShowKey] = useState(false);
  return (
    <div className={cn(label, "sm:col-span-2")}>
      <label htmlFor="provider-api-key" className="flex items-center gap-2">
        {t("ai_config.dialog.key_label")}
        {stored && (
          <Badge className="border-emerald-200 text-emerald-700 dark:text-emerald-300">{t("ai_config.dialog.key_configured")}</Badge>
        )}
      </label>
      <span className="flex items-center gap-2">
        <input
          id="provider-api-key"
          className={field}
          name="apiKey"
          type={showKey ? "text" : "password"}
          placeholder={stored ? t("ai_config.dialog.key_placeholder_edit") : "sk-..."}
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
        <button
          type="button"
          className="rounded-lg p-2 text-slate-600 hover:bg-slate-100 dark:text-slate-300 dark:hover:bg-slate-800"
          aria-label={t(showKey ? "ai_config.dialog.hide_key" : "ai_config.dialog.show_key")}
          onClick={() => setShowKey((s) => !s)}
        >
          {showKey ? <EyeOff size={16} /> : <Eye size={16} />}
        </button>
      </span>
    </div>
  );
}
