// Opening the gateway's web console in the user's browser.
import { invoke } from "@/lib/bridge";
import { errorText } from "@/lib/errors";

/**
 * The built-in gateway token, from the same build setting as the back end's
 * fallback token. Never print it: every console line goes through
 * maskGatewaySecrets.
 */
export const FALLBACK_GATEWAY_TOKEN: string = __FALLBACK_GATEWAY_TOKEN__;

const SESSION_PARAM = "session=agent%3Amain%3Amain";

export const FALLBACK_DASHBOARD_URL =
  `http://127.0.0.1:18789/chat?token=${encodeURIComponent(FALLBACK_GATEWAY_TOKEN)}&${SESSION_PARAM}`;

/** The first http or https address in `answer`, or "" when it holds none. */
export function extractAddress(answer: string): string {
  const found = answer.match(/https?:\/\/\S+/);
  return found ? found[0].trim() : "";
}

/**
 * The console address built from the back end's answer: the parameters the
 * console needs are added where missing, each value percent-encoded.
 */
export function buildWebBackendAddress(answer: string, token: string = FALLBACK_GATEWAY_TOKEN): string {
  let address = extractAddress(answer);
  const encoded = encodeURIComponent(token);
  if (!address.includes("token=")) {
    address += `${address.includes("?") ? "&" : "?"}token=${encoded}`;
  }
  if (!address.includes("password=")) {
    address += `&password=${encoded}`;
  }
  if (!address.includes("session=")) {
    address += `&${SESSION_PARAM}`;
  }
  return address;
}

/** `text` with the values of `token` and `password` and every copy of the fallback token masked. */
export function maskGatewaySecrets(text: string, token: string = FALLBACK_GATEWAY_TOKEN): string {
  let masked = text.replace(/([?&](?:token|password)=)[^&#\s]*/g, "$1***");
  for (const form of new Set([token, encodeURIComponent(token)])) {
    if (form.length > 0) {
      masked = masked.split(form).join("***");
    }
  }
  return masked;
}

async function openInBrowser(address: string): Promise<void> {
  await invoke("plugin:shell|open", { path: address });
}

/**
 * Opens the gateway's web console; when anything on the way fails, opens the
 * fallback address instead. Never rejects: answers null once an address is
 * open, or the reason (secrets masked) when the fallback could not be opened
 * either, for the caller to show.
 */
export async function openWebBackend(): Promise<string | null> {
  try {
    const answer = await invoke("get_openclaw_dashboard_url");
    if (typeof answer !== "string") {
      throw new Error(`unexpected dashboard address answer: ${typeof answer}`);
    }
    const address = buildWebBackendAddress(answer);
    console.log("跳转到网页版后台:", maskGatewaySecrets(address));
    await openInBrowser(address);
    return null;
  } catch (error) {
    console.error("打开网页版后台失败:", maskGatewaySecrets(errorText(error)));
    try {
      await openInBrowser(FALLBACK_DASHBOARD_URL);
      return null;
    } catch (fallbackError) {
      const reason = maskGatewaySecrets(errorText(fallbackError));
      console.error("打开网页版后台失败:", reason);
      return reason;
    }
  }
}
