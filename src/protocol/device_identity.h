#pragma once
// Tarnwick's own device identity towards the gateway: an Ed25519 key pair kept
// in our per-user data folder (owner-only), the device id the gateway derives
// from its public key, and the signature of the connect payload.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::protocol {

struct DeviceIdentity {
  std::string device_id;   // hex SHA-256 of the raw public key
  std::string public_key;  // 32 raw bytes
  std::string secret_key;  // 64 raw bytes (seed and public key, as libsodium keeps them)
};

// <home>/.tarnwick/gateway-device.json
std::string device_identity_path();

// The identity stored at `path`, or a new one written there (mode 0600, its
// folder owner-only). A key file that others may read is made owner-only (an
// error when it cannot be). Anything else in its place (a file that holds no
// key of ours, an empty or oversized one, a folder, a FIFO, a link: a key is
// never read or written through a link) is renamed to
// "<path>.broken-<date>-<time>" and a new identity made, with a warning.
std::expected<DeviceIdentity, std::string> load_or_create_device_identity(const std::string& path);

// Base64 with the URL alphabet and no padding, as the gateway expects keys and
// signatures.
std::string base64url(std::string_view bytes);

// What the device signs on connect (the gateway's "v3" form): the fields joined
// by "|", scopes joined by ",", platform and device family trimmed and in lower
// case.
struct ConnectProof {
  std::string device_id, client_id, client_mode, role;
  std::vector<std::string> scopes;
  std::int64_t signed_at_ms = 0;
  std::string token, nonce, platform, device_family;
};
std::string device_auth_payload(const ConnectProof& proof);

// The detached Ed25519 signature of `payload`, base64url.
std::string sign_payload(const DeviceIdentity& identity, std::string_view payload);

}  // namespace tarnwick::protocol
