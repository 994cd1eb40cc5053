/*
 * Keeps a device's Ed25519 identity in a JSON key file and signs connection proofs with it through
 * libsodium. load_or_create_device_identity is the entry point. It initialises libsodium once,
 * makes a key file that others can open owner-only, and reads a stored identity. It sets aside
 * anything unusable under a dated name and creates a new key pair when nothing usable remains. The
 * file keeps the 32-byte seed in base64url, both keys are derived from it on every load, and
 * device_id is the hex SHA-256 of the public key. device_auth_payload builds the pipe-joined text
 * that sign_payload signs into a base64url signature.
 */
#include "protocol/device_identity.h"

#include <sodium.h>

#include <fmt/format.h>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/file_system.h"
#include "util/json.h"
#include "util/json_read.h"
#include "util/log.h"
#include "util/sha256.h"
#include "util/text.h"

namespace tarnwick::protocol {
namespace {

bool sodium_ready() {
  // The static runs sodium_init once and caches the result, so a failure is never retried.
  // sodium_init returns 0 or 1 on success and -1 on failure.
  static const bool ok = sodium_init() >= 0;
  return ok;
}

const unsigned char* bytes_of(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::expected<std::string, std::string> from_base64url(const std::string& text) {
  // Decoded bytes never outnumber the text's characters, so this buffer is always big enough, and
  // it is then cut to len.
  std::string out(text.size(), '\0');
  std::size_t len = 0;
  // With no ignored characters and no end pointer, the whole text must decode. Padding is rejected
  // in this variant.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING) != 0) {
    return std::unexpected(std::string("not base64url"));
  }
  out.resize(len);
  return out;
}

// Platform and device family enter the payload only after trim_unicode and lower_ascii.
std::string metadata(std::string_view value) { return lower_ascii(trim_unicode(value)); }

constexpr log::Logger k_log("tarnwick::gateway::device");

// A key file of ours is a few hundred bytes.
constexpr std::uint64_t k_max_key_file = 64 * 1024;

// The seed must be crypto_sign_SEEDBYTES long. The same seed always gives the same keys and
// device_id.
DeviceIdentity identity_of_seed(std::string_view seed) {
  DeviceIdentity id;
  id.public_key.resize(crypto_sign_PUBLICKEYBYTES);
  id.secret_key.resize(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(reinterpret_cast<unsigned char*>(id.public_key.data()),
                           reinterpret_cast<unsigned char*>(id.secret_key.data()), bytes_of(seed));
  id.device_id = sha256_hex(id.public_key);
  return id;
}

// The identity in the regular file at the path, or what is wrong with what is
// there ("is a folder", "holds no Ed25519 key", ...).
std::expected<DeviceIdentity, std::string> stored_identity(platform::FileSystem& files, const std::string& path,
                                                           const platform::Entry& found) {
  // Only a regular file is read, and a link is refused, not followed.
  switch (found.kind) {
    case platform::EntryKind::file:
      break;
    case platform::EntryKind::folder:
      return std::unexpected(std::string("is a folder"));
    case platform::EntryKind::link:
      return std::unexpected(std::string("is a link (a key is never read through one)"));
    default:
      return std::unexpected(std::string("is not a regular file"));
  }
  // The read is capped at k_max_key_file, 64 KiB.
  auto text = files.read_unlinked(path, k_max_key_file);
  if (!text) return std::unexpected("cannot be read (" + text.error().text + ")");
  auto doc = parse_json<Json>(*text);
  if (!doc) return std::unexpected("is not JSON (" + doc.error() + ")");
  // find is used only on an object, and end() otherwise, so the single check below covers both
  // cases.
  const auto secret = doc->is_object() ? doc->find("secretKey") : doc->end();
  if (!doc->is_object() || secret == doc->end() || !secret->is_string()) {
    return std::unexpected(std::string("is not a key file of ours"));
  }
  auto seed = from_base64url(secret->get<std::string>());
  // Base64url that is not valid and a seed of the wrong length give the same message.
  if (!seed || seed->size() != crypto_sign_SEEDBYTES) return std::unexpected(std::string("holds no Ed25519 key"));
  DeviceIdentity id = identity_of_seed(*seed);
  // The decoded seed is wiped once the keys are derived. The secret key stays in id.
  sodium_memzero(seed->data(), seed->size());
  return id;
}

// Renames what is at the path to "<path>.broken-<date>-<time>" (a number added
// when that is taken); answers the new name.
std::expected<std::string, std::string> set_aside(platform::FileSystem& files, const std::string& path) {
  const auto t = platform::local_time_now();
  // The date is 8 digits and the time 6, in local time.
  const std::string stem = fmt::format("{}.broken-{:04}{:02}{:02}-{:02}{:02}{:02}", path, t.year, t.month, t.day,
                                       t.hour, t.minute, t.second);
  // The second try appends "-2", and so on up to "-99". After 99 names the function gives up.
  for (int n = 1; n < 100; ++n) {
    const std::string aside = n == 1 ? stem : fmt::format("{}-{}", stem, n);
    auto there = files.entry(aside);
    if (!there) return std::unexpected(there.error().text);
    // Only a name with nothing at it is used, and a lookup error stops the search.
    if (there->kind != platform::EntryKind::missing) continue;
    if (auto moved = files.rename(path, aside); !moved) return std::unexpected(moved.error().text);
    return aside;
  }
  return std::unexpected(std::string("every name to keep it under is taken"));
}

// A new key pair written to the path itself (owner-only, its folder too): a
// link that appears there is replaced, never followed.
std::expected<DeviceIdentity, std::string> create_identity(platform::FileSystem& files, const std::string& path) {
  const std::string where = "the device identity " + path;
  // The seed comes fresh from libsodium's random source.
  std::string seed(crypto_sign_SEEDBYTES, '\0');
  randombytes_buf(seed.data(), seed.size());
  DeviceIdentity id = identity_of_seed(seed);
  // secretKey holds the 32-byte seed, not the 64-byte secret key, which is the form
  // stored_identity reads back.
  const Json doc = {{"version", 1},
                    {"deviceId", id.device_id},
                    {"publicKey", base64url(id.public_key)},
                    {"secretKey", base64url(seed)}};
  sodium_memzero(seed.data(), seed.size());
  // The part before the last slash is made a private folder first. A path with no slash skips this
  // step.
  const auto slash = path.rfind('/');
  if (slash != std::string::npos) {
    if (auto made = files.make_private_dir(path.substr(0, slash)); !made) {
      return std::unexpected("cannot create the folder of " + where + ": " + made.error().text);
    }
  }
  // The options give a new file mode 0600, set force_mode and turn off link following.
  platform::ReplaceOptions options;
  options.new_file_mode = 0600;
  options.force_mode = true;
  options.follow_links = false;
  if (auto written = files.write_file_with_parents(path, doc.dump(2), options); !written) {
    return std::unexpected("cannot write " + where + ": " + written.error().text);
  }
  return id;
}

}  // namespace

// When no home folder is known, the literal "~" is the prefix.
std::string device_identity_path() { return platform::home_dir().value_or("~") + "/.tarnwick/gateway-device.json"; }

std::string base64url(std::string_view bytes) {
  // The encoded length counts a terminating nul, and the resize to strlen drops it.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

std::expected<DeviceIdentity, std::string> load_or_create_device_identity(const std::string& path) {
  // Every later step uses libsodium, so its failure stops here.
  if (!sodium_ready()) return std::unexpected(std::string("libsodium could not be initialised"));
  auto& files = platform::real_file_system();
  const std::string where = "the device identity " + path;
  auto found = files.entry(path);
  if (!found) return std::unexpected("cannot look at " + where + ": " + found.error().text);
  // Only the group and other bits are tested. 0644 & 077 = 044, so that file is set to 0600.
  if (found->kind == platform::EntryKind::file && (found->mode & 077) != 0) {
    // The private key is the owner's alone: a file open to others is made
    // owner-only, or not used.
    if (auto tightened = files.set_mode(path, 0600); !tightened) {
      k_log.warn("[网关] {} is open to others and cannot be made owner-only: {}", where, tightened.error().text);
      // A file that cannot be tightened is neither read nor replaced.
      return std::unexpected(where + " is open to others and cannot be made owner-only: " + tightened.error().text);
    }
    k_log.warn("[网关] {} was open to others (mode {:o}); it is owner-only now", where, found->mode);
  }
  // A missing entry goes straight to creation.
  if (found->kind != platform::EntryKind::missing) {
    auto stored = stored_identity(files, path, *found);
    if (stored) return std::move(*stored);
    // Whatever stands in its place is kept aside for the user, never read
    // through or written over, and the connection gets a new identity.
    auto aside = set_aside(files, path);
    // When setting aside fails, nothing is written over the entry at the path.
    if (!aside) {
      k_log.warn("[网关] {} {}, and it cannot be set aside: {}", where, stored.error(), aside.error());
      return std::unexpected(where + " " + stored.error() + ", and it cannot be set aside: " + aside.error());
    }
    k_log.warn("[网关] {} {}: kept as {}, a new identity is made", where, stored.error(), *aside);
  }
  // Reached when nothing was there or the old entry was moved aside, so the path is free.
  return create_identity(files, path);
}

std::string device_auth_payload(const ConnectProof& p) {
  // The field order and the "v3" tag are fixed, scopes are joined with commas and the time is in
  // decimal milliseconds. Scopes {"a","b"} appear as "a,b". Changing any order or separator
  // changes the signed bytes, so a check on the other side would then fail.
  return join(std::vector<std::string>{"v3", p.device_id, p.client_id, p.client_mode, p.role, join(p.scopes, ","),
                                       std::to_string(p.signed_at_ms), p.token, p.nonce, metadata(p.platform),
                                       metadata(p.device_family)},
              "|");
}

std::string sign_payload(const DeviceIdentity& identity, std::string_view payload) {
  // The signature is detached, so the payload is not copied into it. It is crypto_sign_BYTES long,
  // so no length is needed back.
  std::string sig(crypto_sign_BYTES, '\0');
  crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr, bytes_of(payload), payload.size(),
                       bytes_of(identity.secret_key));
  return base64url(sig);
}

}  // namespace tarnwick::protocol
