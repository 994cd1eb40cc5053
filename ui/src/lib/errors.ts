/**
 * The text of a failure: a rejected call's text (back-end commands reject with
 * one), an Error's message, or the message of an object that carries one as a
 * text. For anything else, and for an empty rejection text or Error message,
 * the fallback when one is given; without one, the value itself as a text.
 */
export function errorText(error: unknown, fallback?: string): string {
  if (typeof error === "string") {
    return error === "" && fallback !== undefined ? fallback : error;
  }
  if (error instanceof Error) {
    return error.message === "" && fallback !== undefined ? fallback : error.message;
  }
  if (typeof error === "object" && error !== null && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return fallback ?? String(error);
}
