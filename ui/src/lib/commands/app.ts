// The application shell: the manager's own version and update.
import { command, type NoArgs } from "./core";

/** Answer of `check_app_update`. */
export interface AppUpdateInfo {
  current_version: string;
  latest_version: string;
  update_available: boolean;
  description: string;
  size: number;
  checksum: string;
  download_url: string;
  release_date: string;
}

export interface ApplyUpdateResult {
  success: boolean;
  message: string;
}

/** The back end's application commands. */
export const APP_COMMANDS = {
  get_app_version: command<NoArgs, string>(),
  check_app_update: command<NoArgs, AppUpdateInfo>(),
  download_app_update: command<{ version: string; downloadUrl: string }, string>(),
  validate_app_update: command<{ filePath: string; expectedChecksum: string }, true>(),
  apply_app_update: command<{ zipPath: string }, ApplyUpdateResult>(),
};
