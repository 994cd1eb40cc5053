// The task selection and what acts on it: runs triggered one by one or for the
// whole selection, the selection enabled or disabled, and deletion.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { useScheduledTasks } from "./useScheduledTasks";

type Tasks = ReturnType<typeof useScheduledTasks>;

function without(set: ReadonlySet<string>, id: string): Set<string> {
  const next = new Set(set);
  next.delete(id);
  return next;
}

// One after another: every change of the gateway or the file waits for the previous one.
async function sequentially(ids: string[], step: (id: string) => Promise<unknown>): Promise<boolean> {
  let failed = false;
  for (const id of ids) {
    try {
      await step(id);
    } catch {
      failed = true;
    }
  }
  return !failed;
}

export function useTaskBatch(hook: Tasks, loadRuns: () => Promise<void>) {
  const { t } = useTranslation();
  const [selected, setSelected] = useState<Set<string>>(new Set());
  const [triggering, setTriggering] = useState<Set<string>>(new Set());

  const select = (id: string, on: boolean) =>
    setSelected((s) => {
      const n = new Set(s);
      if (on) n.add(id);
      else n.delete(id);
      return n;
    });

  const trigger = async (id: string) => {
    setTriggering((s) => new Set(s).add(id));
    try {
      await hook.triggerTask(id, () => void loadRuns());
    } catch {
      // the toast has told
    } finally {
      setTriggering((s) => without(s, id));
      void loadRuns();
    }
  };

  const batchExecute = async () => {
    if (selected.size === 0 || !window.confirm(t("scheduled_tasks.confirm_batch_trigger", { count: selected.size }))) return;
    await Promise.allSettled([...selected].map(trigger));
    setSelected(new Set());
  };
  const batchToggle = async () => {
    if (await sequentially([...selected], hook.toggleTask)) {
      setSelected(new Set());
      await hook.reloadTasks();
    }
  };
  const batchDelete = async () => {
    if (selected.size === 0 || !window.confirm(t("scheduled_tasks.confirm_batch_delete", { count: selected.size }))) return;
    if (await sequentially([...selected], hook.deleteTask)) {
      setSelected(new Set());
      await Promise.all([hook.reloadTasks(), loadRuns()]);
    }
  };
  /** Deletes one task (after its dialog asked) and drops it from the selection. */
  const deleteOne = async (id: string) => {
    try {
      await hook.deleteTask(id);
    } catch {
      return;
    }
    setSelected((s) => without(s, id));
    await Promise.all([hook.reloadTasks(), loadRuns()]);
  };

  return { selected, setSelected, select, triggering, trigger, batchExecute, batchToggle, batchDelete, deleteOne };
}
