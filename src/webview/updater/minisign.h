#pragma once
// Minisign keys and signatures, checked with libsodium (Ed25519). A signature
// covers the file itself ("Ed") or its BLAKE2b-512 hash ("ED", the form that
// lets a large file be checked while it streams in); its trusted comment is
// covered by a second, global signature.
#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarnwick::webview::minisign {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
  KeyId id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;
  KeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// Standard Base64 with padding; an error names the offending text.
std::expected<std::string, std::string> base64_decode(std::string_view text, std::string_view what);
std::string base64_encode(std::string_view bytes);

// The key as the build setting holds it: the Base64 form of the two-line key
// text ("untrusted comment: ..." and the key line), or the key text itself.
std::expected<PublicKey, std::string> parse_public_key(std::string_view setting);
// The signature as a release manifest holds it: the Base64 form of the
// four-line signature text, or that text itself.
std::expected<Signature, std::string> parse_signature(std::string_view text);

// The key id as minisign prints it (sixteen upper-case hex digits).
std::string key_id_text(const KeyId& id);

// BLAKE2b-512 over a stream of pieces.
class Hasher {
 public:
  Hasher();
  void update(std::string_view bytes);
  std::array<unsigned char, 64> finish();

 private:
  alignas(64) unsigned char m_state[384];
};

// Checks the key id, the file's signature and the global signature. `file`
// is needed for the plain form only; `hash` (the BLAKE2b-512 of the file) for
// the prehashed one.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& sig,
                                        const std::array<unsigned char, 64>& hash, const std::string* file);

}  // namespace tarnwick::webview::minisign
