// Web addresses the pages link to; each is a setting of the interface.

/** Home page of the OpenClaw documentation. */
export const OPENCLAW_DOCS_URL = "https://docs.openclaw.ai/";

/** The Node.js project's download page. */
export const NODEJS_DOWNLOAD_URL = "https://nodejs.org/en/download";
