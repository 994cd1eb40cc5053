// The dialog's field, label and hint classes, shared by its parts.
export const field =
  "w-full min-w-0 rounded-xl border border-slate-200 bg-white px-3 py-2 text-sm text-slate-900 " +
  "placeholder:text-slate-500 dark:border-slate-600 dark:bg-slate-800 dark:text-slate-100 dark:placeholder:text-slate-400";
export const label = "flex min-w-0 flex-col gap-1 text-sm font-medium text-slate-700 dark:text-slate-200";
// A help sentence inside a label reads as a sentence, not in the label's capitals.
export const hint = "text-xs font-normal normal-case tracking-normal text-slate-600 dark:text-slate-300";
