import { create } from "zustand";

/** An available update of the agent core, found by the start-up check. */
export interface CoreUpdateInfo {
  update_available: true;
  /** The installed version as the check gave it, or "未知". */
  current_version: string;
  /** The newest published version, or "未知". */
  latest_version: string;
  type: "core";
}

/** An available update of the manager itself. */
export interface AppUpdateNotice {
  update_available: true;
  latest_version: string;
  /** Empty when the source gave no date. */
  release_date: string;
  /** Empty when the source gave no notes. */
  release_notes: string;
}

/** The answer of the last core update, stored as it came. */
export interface UpdateResultNotice {
  success: boolean;
  message: string;
  error?: string | null;
}

export interface UiStore {
  updateInfo: CoreUpdateInfo | null;
  showUpdateBanner: boolean;
  updating: boolean;
  updateResult: UpdateResultNotice | null;
  appUpdateInfo: AppUpdateNotice | null;
  /** Download progress of the manager update, 0 to 100. */
  appUpdateProgress: number;
  isDownloadingAppUpdate: boolean;
  appUpdateReadyToInstall: boolean;
  /** The debug pages are listed in the sidebar (toggled by F1). */
  showDebugMenus: boolean;

  setUpdateInfo: (value: CoreUpdateInfo | null) => void;
  setShowUpdateBanner: (value: boolean) => void;
  setUpdating: (value: boolean) => void;
  setUpdateResult: (value: UpdateResultNotice | null) => void;
  setAppUpdateInfo: (value: AppUpdateNotice | null) => void;
  setAppUpdateProgress: (value: number) => void;
  setIsDownloadingAppUpdate: (value: boolean) => void;
  setAppUpdateReadyToInstall: (value: boolean) => void;
  toggleDebugMenus: () => void;
}

/** Page-wide state shared by the frame, its banner and the update card. */
export const useUiStore = create<UiStore>()((set) => ({
  updateInfo: null,
  showUpdateBanner: false,
  updating: false,
  updateResult: null,
  appUpdateInfo: null,
  appUpdateProgress: 0,
  isDownloadingAppUpdate: false,
  appUpdateReadyToInstall: false,
  showDebugMenus: false,

  setUpdateInfo: (updateInfo) => set({ updateInfo }),
  setShowUpdateBanner: (showUpdateBanner) => set({ showUpdateBanner }),
  setUpdating: (updating) => set({ updating }),
  setUpdateResult: (updateResult) => set({ updateResult }),
  setAppUpdateInfo: (appUpdateInfo) => set({ appUpdateInfo }),
  setAppUpdateProgress: (appUpdateProgress) => set({ appUpdateProgress }),
  setIsDownloadingAppUpdate: (isDownloadingAppUpdate) => set({ isDownloadingAppUpdate }),
  setAppUpdateReadyToInstall: (appUpdateReadyToInstall) => set({ appUpdateReadyToInstall }),
  toggleDebugMenus: () => set((state) => ({ showDebugMenus: !state.showDebugMenus })),
}));
