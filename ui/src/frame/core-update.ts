// The agent core's update that the banner starts.
import { invoke } from "@/lib/bridge";
import { errorText } from "@/lib/errors";
import i18n from "@/i18n";
import { refreshEnvironment } from "@/stores/environment";
import { useUiStore } from "@/stores/ui-store";

/**
 * Installs the newest agent core and keeps the answer for the banner. The
 * gateway is not restarted; the environment is checked again, as an update
 * that failed half-way may have left no command line behind.
 */
export async function runCoreUpdate(): Promise<void> {
  const ui = useUiStore.getState();
  ui.setUpdating(true);
  ui.setUpdateResult(null);
  try {
    ui.setUpdateResult(await invoke("update_openclaw"));
  } catch (error) {
    ui.setUpdateResult({ success: false, message: i18n.t("common.update_failed", { error: errorText(error) }) });
  } finally {
    useUiStore.getState().setUpdating(false);
  }
  await refreshEnvironment();
}
