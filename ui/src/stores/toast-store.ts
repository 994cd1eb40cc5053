import { create } from "zustand";

export type ToastType = "success" | "error" | "info" | "warning";

export interface Toast {
  id: string;
  message: string;
  type: ToastType;
  /** Milliseconds until the notice removes itself; 0 or less keeps it until closed. */
  duration: number;
  /** A tool's output behind the message, shown folded below it. */
  details?: string;
}

export interface ToastStore {
  /** Oldest first. */
  toasts: Toast[];
  addToast: (message: string, type: ToastType, duration?: number, details?: string) => void;
  removeToast: (id: string) => void;
}

export const DEFAULT_TOAST_DURATION_MS = 3000;

/** Seven base-36 digits of a random fraction. */
function newToastId(): string {
  return Math.random().toString(36).substring(2, 9);
}

export const useToastStore = create<ToastStore>()((set, get) => ({
  toasts: [],

  addToast: (message, type, duration = DEFAULT_TOAST_DURATION_MS, details) => {
    const id = newToastId();
    // The duplicate test and the append are one update: returning the state
    // itself leaves the store untouched and notifies nobody.
    set((state) =>
      state.toasts.some((t) => t.message === message && t.type === type)
        ? state
        : { toasts: [...state.toasts, details ? { id, message, type, duration, details } : { id, message, type, duration }] },
    );
    if (duration > 0) {
      // For a duplicate that was not queued this finds nothing to remove.
      setTimeout(() => get().removeToast(id), duration);
    }
  },

  removeToast: (id) =>
    set((state) =>
      state.toasts.some((t) => t.id === id)
        ? { toasts: state.toasts.filter((t) => t.id !== id) }
        : state,
    ),
}));

function shortcut(type: ToastType) {
  return (message: string, duration?: number, details?: string) =>
    useToastStore.getState().addToast(message, type, duration, details);
}

/** The shortcuts every page queues its notices through. */
export const toast = {
  success: shortcut("success"),
  error: shortcut("error"),
  info: shortcut("info"),
  warning: shortcut("warning"),
};
