/*
 * Parses minisign public keys and signatures, given plainly or wrapped in Base64, into fixed-size
 * arrays, and checks them with libsodium's Ed25519. Hasher builds the BLAKE2b-512 of a stream
 * piece by piece for the prehashed form. verify first compares key ids, then checks the signature
 * over the file or the hash, then checks the global signature over the signature bytes and the
 * trusted comment. Each entry point that calls libsodium goes through init_sodium first.
 */
#include "webview/updater/minisign.h"

#include <fmt/format.h>
#include <sodium.h>

#include <cstring>
#include <vector>

#include "util/text.h"
#include "util/try.h"

namespace tarnwick::webview::minisign {

namespace {

// Hasher keeps the libsodium state in a raw 384-byte array that is cast to
// crypto_generichash_state, so the build stops here if the library's state is larger.
static_assert(sizeof(crypto_generichash_state) <= 384, "the hasher's state buffer is too small");

constexpr std::string_view k_untrusted = "untrusted comment:";
constexpr std::string_view k_trusted = "trusted comment: ";

// The static runs sodium_init once, on the first call from any function here, and keeps whether it
// succeeded.
bool init_sodium() {
  static const bool ok = sodium_init() >= 0;
  return ok;
}

// The text's lines without their line ends ("\r\n" or "\n"), empty ones dropped.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  // The text "a\r\n\r\nb" gives "a" and "b": the lone "\r" is trimmed to nothing and then dropped.
  for (auto piece : split(text, '\n')) {
    std::string line(piece);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      out.push_back(std::move(line));
    }
  }
  return out;
}

// The setting or manifest field holds the Base64 form of the text; the text
// itself (which starts with its untrusted comment) is taken as it stands.
std::expected<std::string, std::string> unwrap(std::string_view value, std::string_view what) {
  const std::string v = trimmed(value);
  // Text that already begins with the untrusted comment is used as it is. Anything else is decoded
  // as its Base64 wrapper, and `what` names it in any error.
  if (v.starts_with(k_untrusted)) {
    return v;
  }
  return base64_decode(v, what);
}

}  // namespace

std::expected<std::string, std::string> base64_decode(std::string_view text, std::string_view what) {
  init_sodium();
  // Every four characters decode to at most three bytes, plus slack for an unpadded tail. A
  // 56-character key line gets 45 bytes here, which are cut to the decoded length later.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t len = 0;
  const char* end = nullptr;
  // Empty input, a decode error and characters left after the part libsodium accepted all fail.
  // The offset is where decoding stopped, or 0 when no end was reported.
  if (text.empty() ||
      sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    const std::size_t at = end != nullptr ? static_cast<std::size_t>(end - text.data()) : 0;
    return std::unexpected(fmt::format("{} is not valid base64: Invalid symbol at offset {}", what, at));
  }
  out.resize(len);
  return out;
}

std::string base64_encode(std::string_view bytes) {
  init_sodium();
  // The encoded length counts the NUL that sodium_bin2base64 writes, so the string is sized to
  // include it.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::expected<PublicKey, std::string> parse_public_key(std::string_view setting) {
  TW_TRY(text, unwrap(setting, "the update public key"));
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(k_untrusted)) {
    return std::unexpected(std::string("the update public key is not a minisign public key"));
  }
  TW_TRY(raw, base64_decode(lines[1], "the update public key"));
  // The key line decodes to 42 bytes: the algorithm "Ed" (2), the key id (8) and the Ed25519 key
  // (32), copied out from offsets 2 and 10.
  if (raw.size() != 42 || raw.compare(0, 2, "Ed") != 0) {
    return std::unexpected(std::string("the update public key is not an Ed25519 minisign key"));
  }
  PublicKey key;
  std::memcpy(key.id.data(), raw.data() + 2, 8);
  std::memcpy(key.key.data(), raw.data() + 10, 32);
  return key;
}

std::expected<Signature, std::string> parse_signature(std::string_view value) {
  TW_TRY(text, unwrap(value, "the signature"));
  const auto lines = lines_of(text);
  if (lines.size() != 4 || !lines[0].starts_with(k_untrusted) || !lines[2].starts_with(k_trusted)) {
    return std::unexpected(std::string("the signature is not a minisign signature"));
  }
  TW_TRY(raw, base64_decode(lines[1], "the signature"));
  TW_TRY(global, base64_decode(lines[3], "the signature's global signature"));
  // The signature line holds 2 algorithm bytes, 8 key-id bytes and a 64-byte signature, 74 bytes
  // in all. The global signature is a bare 64 bytes.
  if (raw.size() != 74 || global.size() != 64) {
    return std::unexpected(std::string("the signature is not a minisign signature"));
  }
  Signature sig;
  const std::string_view alg(raw.data(), 2);
  // "ED" marks a signature over the file's BLAKE2b-512 hash and "Ed" a signature over the file
  // itself. Any other pair is refused.
  if (alg == "ED") {
    sig.prehashed = true;
  } else if (alg != "Ed") {
    return std::unexpected(fmt::format("the signature uses an unknown algorithm {:?}", alg));
  }
  std::memcpy(sig.key_id.data(), raw.data() + 2, 8);
  std::memcpy(sig.signature.data(), raw.data() + 10, 64);
  // The comment is kept without its "trusted comment: " prefix, and verify checks the global
  // signature over this unprefixed text.
  sig.trusted_comment = lines[2].substr(k_trusted.size());
  std::memcpy(sig.global_signature.data(), global.data(), 64);
  return sig;
}

std::string key_id_text(const KeyId& id) {
  std::string out;
  // minisign shows the id as a little-endian number.
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    // Bytes print from last to first, so an id stored as 01 02 03 04 05 06 07 08 reads
    // "0807060504030201".
    out += fmt::format("{:02X}", *it);
  }
  return out;
}

Hasher::Hasher() {
  init_sodium();
  // No key and a 64-byte output give plain BLAKE2b-512, the hash that the prehashed form signs.
  crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(m_state), nullptr, 0, 64);
}

void Hasher::update(std::string_view bytes) {
  crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(m_state),
                            reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

std::array<unsigned char, 64> Hasher::finish() {
  std::array<unsigned char, 64> out{};
  crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(m_state), out.data(), out.size());
  return out;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& sig,
                                        const std::array<unsigned char, 64>& hash, const std::string* file) {
  init_sodium();
  if (sig.key_id != key.id) {
    return std::unexpected(fmt::format("the package was signed with another key (key id {}, this build trusts {})",
                                       key_id_text(sig.key_id), key_id_text(key.id)));
  }
  // rc starts as a failure, so a plain signature given no `file` fails the check instead of
  // passing it.
  int rc = -1;
  if (sig.prehashed) {
    rc = crypto_sign_verify_detached(sig.signature.data(), hash.data(), hash.size(), key.key.data());
  } else if (file != nullptr) {
    rc = crypto_sign_verify_detached(sig.signature.data(), reinterpret_cast<const unsigned char*>(file->data()),
                                     file->size(), key.key.data());
  }
  if (rc != 0) {
    return std::unexpected(std::string("signature verification failed: the package does not match its signature"));
  }
  // The global signature covers the 64 signature bytes followed by the trusted comment, so a
  // change to either fails here.
  std::string global(reinterpret_cast<const char*>(sig.signature.data()), sig.signature.size());
  global += sig.trusted_comment;
  if (crypto_sign_verify_detached(sig.global_signature.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                  global.size(), key.key.data()) != 0) {
    return std::unexpected(std::string("signature verification failed: the trusted comment was altered"));
  }
  return {};
}

}  // namespace tarnwick::webview::minisign
