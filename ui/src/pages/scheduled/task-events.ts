// The task event names the page listens to: each one received reloads the
// tasks and their counts. The 10 s poll keeps the page fresh where none come
// (the back end sends none of them today).
export const TASK_EVENTS = [
  "scheduled-task-updated",
  "scheduled_task_updated",
  "task-updated",
  "task_updated",
  "task:updated",
  "tasks-changed",
  "tasks_changed",
  "cron-task-updated",
  "scheduled-tasks-sync",
] as const;

/**
 * Listens to every task event through the framework's event module, loaded
 * here on first use; a name that cannot be listened to is skipped. Answers the
 * stop function; a set-up that is stopped before it has finished stops each
 * listener as soon as it is made.
 */
export function listenToTaskEvents(onEvent: (name: string) => void): () => void {
  const stops: (() => Promise<void>)[] = [];
  let stopped = false;
  const stopOne = (stop: () => Promise<void>) =>
    Promise.resolve()
      .then(stop)
      .catch((error: unknown) => console.debug("移除任务事件监听失败:", error));

  void (async () => {
    let events: typeof import("@/lib/bridge");
    try {
      events = await import("@/lib/bridge");
    } catch (error) {
      console.debug("事件监听模块不可用，将使用轮询方式", error);
      return;
    }
    let listening = 0;
    for (const name of TASK_EVENTS) {
      try {
        const stop = await events.listen(name, (event) => {
          console.log(`📡 收到任务事件: ${name}`, event.payload);
          onEvent(name);
        });
        listening += 1;
        if (stopped) void stopOne(stop);
        else stops.push(stop);
      } catch (error) {
        console.debug(`无法监听事件 ${name}:`, error);
      }
    }
    if (stopped) return;
    if (listening > 0) console.log(`✅ 成功监听 ${listening} 个事件`);
    else console.debug("⚠️ 事件监听不可用，将使用轮询方式");
  })();

  return () => {
    stopped = true;
    for (const stop of stops.splice(0)) void stopOne(stop);
  };
}
