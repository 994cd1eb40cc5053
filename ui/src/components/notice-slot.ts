// Where the notices stand while a dialog is open: each open dialog offers a
// place at its foot (its slot), and the notices stand in the newest one, in
// the dialog's own flow, so that they cover none of its controls and the
// keyboard reaches them inside the dialog.
import { useSyncExternalStore } from "react";

let slots: HTMLElement[] = [];
const listeners = new Set<() => void>();

function changed() {
  for (const l of listeners) l();
}

/** A ref callback for a dialog's slot: offered while it is mounted. */
export function noticeSlotRef(previous: { current: HTMLElement | null }) {
  return (element: HTMLElement | null) => {
    if (previous.current) slots = slots.filter((s) => s !== previous.current);
    previous.current = element;
    if (element) slots = [...slots, element];
    changed();
  };
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The newest open dialog's slot, or null while no dialog is open. */
export function useNoticeSlot(): HTMLElement | null {
  return useSyncExternalStore(subscribe, () => slots[slots.length - 1] ?? null, () => null);
}
