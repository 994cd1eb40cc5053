/*
 * Keeps the gateway device's Ed25519 identity. The key pair is either rebuilt from a stored
 * base64url seed or made from a fresh random seed and saved as owner-only JSON, and the device id
 * is always the hex SHA-256 of the public key. device_auth_payload builds the pipe-joined text
 * that sign_payload signs with the secret key and encodes as base64url.
 */
#include "gateway/device_identity.h"

#include <sodium.h>

#include "dispatch/json.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "util/text.h"
#include "util/json_read.h"

namespace tarnwick::gateway {
namespace {

bool sodium_ready() {
  // A function-local static, so sodium_init runs once, on the first call, even with several
  // threads.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::string hex_sha256(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes_of(bytes), bytes.size());
  // bin2hex writes a terminating NUL, hence 2 × 32 + 1 bytes; pop_back drops it, leaving 64 hex
  // characters.
  std::string out(2 * sizeof digest + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), digest, sizeof digest);
  out.pop_back();
  return out;
}

std::expected<std::string, std::string> from_base64url(const std::string& text) {
  // Decoded data is never longer than its text, so text.size() is a large enough buffer.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  // No characters are ignored, and the variant accepts no padding, so any '=' or stray character
  // fails the decode.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::unexpected(std::string("not base64url"));
  }
  out.resize(len);
  return out;
}

// Trims, then lowercases ASCII letters only; for example, " Linux " becomes "linux".
std::string metadata(std::string_view value) {
  std::string out = trimmed(value);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string device_identity_path() {
  // Without a home folder, the path starts with a literal "~", which nothing here expands.
  return platform::home_dir().value_or("~") + "/.tarnwick/gateway-device.json";
}

std::string base64url(std::string_view bytes) {
  // ENCODED_LEN counts a terminating NUL, and the resize below trims to the real length; for
  // example, 32 bytes become 43 characters.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::expected<DeviceIdentity, std::string> load_or_create_device_identity(const std::string& path) {
  if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
  auto& files = platform::real_file_system();
  const std::string where = "the device identity " + path;
  if (files.exists(path)) {
    auto text = files.read(path);
    if (!text) return std::unexpected("cannot read " + where + ": " + text.error().text);
    const Json doc = try_parse_json<Json>(*text).value_or(Json());
    // Only secretKey is read. publicKey and deviceId in the file are ignored and derived again
    // from the seed.
    if (!doc.is_object() || !doc.value("secretKey", Json()).is_string()) {
      return std::unexpected(where + " is not a key file of ours");
    }
    auto seed = from_base64url(doc["secretKey"].get<std::string>());
    // The seed must decode to exactly crypto_sign_SEEDBYTES (32) bytes.
    if (!seed || seed->size() != crypto_sign_SEEDBYTES) return std::unexpected(where + " holds no Ed25519 key");
    DeviceIdentity id;
    id.public_key.resize(crypto_sign_PUBLICKEYBYTES);
    id.secret_key.resize(crypto_sign_SECRETKEYBYTES);
    crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(id.public_key.data()),
                             reinterpret_cast<unsigned char*>(id.secret_key.data()), bytes_of(*seed));
    id.device_id = hex_sha256(id.public_key);
    // The decoded seed is wiped once the key pair holds what is needed.
    sodium_memzero(seed->data(), seed->size());
    return id;
  }
  DeviceIdentity id;
  std::string seed(crypto_sign_SEEDBYTES, '\0');
  randombytes_buf(seed.data(), seed.size());
  id.public_key.resize(crypto_sign_PUBLICKEYBYTES);
  id.secret_key.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(id.public_key.data()),
                           reinterpret_cast<unsigned char*>(id.secret_key.data()), bytes_of(seed));
  id.device_id = hex_sha256(id.public_key);
  // What is stored is the 32-byte seed, not the 64-byte secret key, and loading derives the same
  // pair from it.
  const Json doc = {{"version", 1},
                    {"deviceId", id.device_id},
                    {"publicKey", base64url(id.public_key)},
                    {"secretKey", base64url(seed)}};
  sodium_memzero(seed.data(), seed.size());
  // A path without '/' skips folder creation; otherwise the parent is made private first.
  const auto slash = path.rfind('/');
  if (slash != std::string::npos) {
    if (auto made = files.make_private_dir(path.substr(0, slash)); !made) {
      return std::unexpected("cannot create the folder of " + where + ": " + made.error().text);
    }
  }
  platform::ReplaceOptions options;
  // force_mode applies 0600 even if the file already exists.
  options.new_file_mode = 0600;
  options.force_mode = true;
  if (auto written = files.replace(path, doc.dump(2), options); !written) {
    return std::unexpected("cannot write " + where + ": " + written.error().text);
  }
  return id;
}

std::string device_auth_payload(const ConnectProof& p) {
  // The fields have a fixed order with "v3" first. Scopes are joined by commas, and an empty field
  // still leaves its '|' separators; for example, scopes {"a","b"} give "a,b".
  return join(std::vector<std::string>{"v3", p.device_id, p.client_id, p.client_mode, p.role, join(p.scopes, ","),
                                       std::to_string(p.signed_at_ms), p.token, p.nonce, metadata(p.platform),
                                       metadata(p.device_family)},
              "|");
}

std::string sign_payload(const DeviceIdentity& identity, std::string_view payload) {
  std::string sig(crypto_sign_BYTES, '\0');
  // The detached signature is 64 bytes, which base64url without padding turns into 86 characters.
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytes_of(payload), payload.size(),
                       bytes_of(identity.secret_key));
  return base64url(sig);
}

}  // namespace tarnwick::gateway
