/*
 * Serves canned HTTP answers and makes minisign-format keys and signatures for updater tests.
 * UpdateServer keeps one Answer per path under a mutex, and its HttpStub calls reply for each
 * request. An answer can stop short of its announced length or go out paced in chunks.
 * UpdateSigner holds an Ed25519 key pair with a random id. release_manifest wraps a version, URL
 * and signature into manifest JSON.
 */
#include "support/update_server.h"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

#include "util/json.h"

namespace tarnwick::testing {

namespace {

std::string b64(const unsigned char* data, std::size_t size) {
  // sodium_base64_ENCODED_LEN counts the terminating NUL, which the resize below drops.
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

}  // namespace

UpdateServer::UpdateServer() : m_http([this](const StubRequest& request) { return reply(request); }) {}

void UpdateServer::answer(const std::string& path, int status, std::string body, std::size_t cut_after,
                          std::size_t rate) {
  std::lock_guard lock(m_mutex);
  // Replaces any earlier answer for the path. The body sits behind a shared pointer, so a reply
  // that already copied the old answer keeps its body alive.
  m_answers[path] = Answer{status, std::make_shared<const std::string>(std::move(body)), cut_after, rate};
}

std::string UpdateServer::url(std::string_view path) const { return m_http.base_url() + std::string(path); }

int UpdateServer::requests(const std::string& path) const {
  const auto all = m_http.requests();
  return static_cast<int>(
      std::count_if(all.begin(), all.end(), [&](const StubRequest& r) { return r.path() == path; }));
}

StubResponse UpdateServer::reply(const StubRequest& request) {
  // A path with no answer gets a 404. The answer is copied under the lock, and its shared body is
  // then read without it.
  Answer a{404, std::make_shared<const std::string>("not found")};
  {
    std::lock_guard lock(m_mutex);
    if (auto it = m_answers.find(request.path()); it != m_answers.end()) {
      a = it->second;
    }
  }
  const std::string& body = *a.body;
  StubResponse out{a.status, "application/octet-stream"};
  // length announces the whole body, while at most cut_after bytes are sent. A 1000-byte body with
  // cut_after 400 announces 1000 and sends 400.
  out.length = body.size();
  out.close = true;
  const std::size_t total = std::min(body.size(), a.cut_after);
  if (a.rate == 0) {
    out.body = body.substr(0, total);
    return out;
  }
  // Paced answers go out in chunks of a twentieth of a second's worth.
  const std::size_t chunk = std::max<std::size_t>(a.rate / 20, 1);
  for (std::size_t off = 0; off < total; off += chunk) {
    out.chunks.push_back(body.substr(off, std::min(chunk, total - off)));
  }
  out.gap = std::chrono::milliseconds(50);
  return out;
}

UpdateSigner::UpdateSigner() {
  // sodium_init must succeed before any key or random bytes are made, and a negative result means
  // it cannot.
  if (sodium_init() < 0) {
    throw std::runtime_error("libsodium cannot start");
  }
  crypto_sign_keypair(m_public.data(), m_secret.data());
  randombytes_buf(m_id.data(), m_id.size());
}

std::string UpdateSigner::public_key_setting() const {
  // The key bytes are "Ed", the 8-byte id and the 32-byte public key. They are Base64'd into the
  // key text, and that text is Base64'd whole.
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(m_id.data()), m_id.size());
  raw.append(reinterpret_cast<const char*>(m_public.data()), m_public.size());
  const std::string text = "untrusted comment: minisign public key\n" +
                           b64(reinterpret_cast<const unsigned char*>(raw.data()), raw.size()) + "\n";
  return b64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string UpdateSigner::sign(std::string_view data, bool prehashed, std::string_view trusted_comment) const {
  unsigned char sig[64];
  // Prehashed signs the 64-byte BLAKE2b hash from crypto_generichash instead of the data itself.
  if (prehashed) {
    unsigned char hash[64];
    crypto_generichash(hash, sizeof(hash), reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr,
                       0);
    crypto_sign_detached(sig, nullptr, hash, sizeof(hash), m_secret.data());
  } else {
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         m_secret.data());
  }
  std::string raw = prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(m_id.data()), m_id.size());
  raw.append(reinterpret_cast<const char*>(sig), sizeof(sig));
  // The global signature covers the data signature followed by the trusted comment, tying that
  // comment to it.
  std::string global_input(reinterpret_cast<const char*>(sig), sizeof(sig));
  global_input += trusted_comment;
  unsigned char global[64];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_input.data()),
                       global_input.size(), m_secret.data());
  const std::string text = "untrusted comment: signature from minisign secret key\n" +
                           b64(reinterpret_cast<const unsigned char*>(raw.data()), raw.size()) + "\n" +
                           "trusted comment: " + std::string(trusted_comment) + "\n" + b64(global, sizeof(global)) +
                           "\n";
  return b64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

// pub_date is fixed, so manifests differ only in the version, notes, URL and signature given.
std::string release_manifest(const std::string& version, const std::string& url, const std::string& signature,
                             const std::string& notes) {
  return Json{{"version", version},
              {"notes", notes},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

}  // namespace tarnwick::testing
