/** The gateway's port, shown while no status is known yet. */
export const GATEWAY_PORT = 18789;
