// The overview tab of a channel: what it does now, its login, the Feishu
// plugin and the last connection test.
import { useTranslation } from "react-i18next";
import { CheckCircle2, Loader2, Lock, QrCode, XCircle } from "lucide-react";
import type { ChannelConfig, FeishuPluginStatus } from "@/lib/commands";
import { buttonVariants } from "@/components/ui/button";
import { KitButton } from "@/components/ui/kit-button";
import { cn } from "@/components/ui/cn";
import type { ChannelState, ShownTestResult } from "./useChannels";
import type { TextKey } from "@/i18n";

interface Props {
  selected: ChannelConfig;
  state: ChannelState;
  loggingIn: boolean;
  onLogin: () => void;
  onUpdateCredential: () => void;
  feishu: FeishuPluginStatus;
  installing: boolean;
  onInstall: () => void;
  testResult: ShownTestResult | null;
  onCloseTestResult: () => void;
}

// What the activity card says in each state but the streaming one.
const ACTIVITY_TEXT: Record<Exclude<ChannelState, "streaming">, TextKey> = {
  unconfigured: "channels.overview.unconfigured",
  disabled: "channels.overview.disabled",
  gateway_stopped: "channels.overview.gateway_stopped",
  untested: "channels.overview.untested",
  failing: "channels.overview.failing",
};

export default function ChannelOverview(p: Props) {
  const { t } = useTranslation();
  const { selected, state, feishu, installing, testResult } = p;
  const whatsapp = selected.channel_type === "whatsapp";
  return (
    <div className="space-y-3">
      <div className="rounded-xl bg-slate-50 p-3 text-sm dark:bg-slate-800" data-testid="channel-activity" data-state={state}>
        <b>{t("channels.overview.performance")}</b> ·{" "}
        {state === "streaming" ? (
          <>
            {t("channels.overview.running")} · {t("channels.overview.listening")}
          </>
        ) : (
          t(ACTIVITY_TEXT[state])
        )}
      </div>
      <div className="rounded-xl bg-slate-50 p-3 text-sm dark:bg-slate-800">
        <b>{t("channels.overview.auth_status")}</b>
        <p className="flex items-center gap-2">
          {whatsapp ? <QrCode size={16} /> : <Lock size={16} />}
          {t(
            state === "unconfigured"
              ? whatsapp
                ? "channels.overview.not_logged_in"
                : "channels.overview.no_credential"
              : whatsapp
                ? "channels.overview.session_active"
                : "channels.overview.credential_security",
          )}
        </p>
        <p className="text-xs text-slate-600 dark:text-slate-300">{t("channels.overview.hardware_encryption")}</p>
        {whatsapp ? (
          <KitButton size="sm" className={buttonVariants({ size: "sm" })} onClick={p.onLogin} disabled={p.loggingIn}>
            {p.loggingIn && <Loader2 className="animate-spin" aria-hidden="true" />}
            {t("channels.overview.relogin")}
          </KitButton>
        ) : (
          <KitButton variant="outline" size="sm" className={buttonVariants({ variant: "outline", size: "sm" })} onClick={p.onUpdateCredential}>
            {t("channels.overview.update_credential")}
          </KitButton>
        )}
      </div>
      {selected.channel_type === "feishu" && (
        <div
          data-testid="feishu-plugin"
          className={cn("rounded-xl p-3 text-sm", feishu.installed ? "bg-emerald-50 text-emerald-800" : "bg-amber-50 text-amber-900")}
        >
          {feishu.installed ? (
            <p>
              {t("channels.overview.feishu_adapter_ready")} · {t("channels.overview.version")} {feishu.version ?? "—"}
            </p>
          ) : (
            <p>
              {t("channels.overview.feishu_adapter_need")} · {t("channels.overview.adapter_not_detected")}
            </p>
          )}
          <KitButton size="sm" className={buttonVariants({ size: "sm" })} disabled={installing || feishu.installed} onClick={p.onInstall}>
            {installing && <Loader2 className="animate-spin" aria-hidden="true" />}
            {t(feishu.installed ? "channels.overview.deploy_done" : "channels.overview.deploy_adapter")}
          </KitButton>
        </div>
      )}
      {testResult && (
        <div
          data-testid="channel-test-result"
          className={cn("flex items-start gap-2 rounded-xl p-3 text-sm", testResult.success ? "bg-emerald-50" : "bg-rose-50")}
        >
          {testResult.success ? <CheckCircle2 size={16} /> : <XCircle size={16} />}
          <div className="flex-1">
            <b>{t(testResult.success ? "channels.overview.test_success" : "channels.overview.test_failed")}</b>
            <p>{testResult.message}</p>
            {/* What the probe found, when it says more than the verdict. */}
            {testResult.error && testResult.error !== testResult.message && (
              <p className="break-words text-xs" data-testid="channel-test-reason">
                {t("channels.shown.reason", { reason: testResult.error })}
              </p>
            )}
          </div>
          <button type="button" aria-label={t("common.close")} onClick={p.onCloseTestResult}>
            ×
          </button>
        </div>
      )}
    </div>
  );
}
