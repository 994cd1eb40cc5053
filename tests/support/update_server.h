#pragma once
// A stand-in release host for the updater: a small HTTP server of ours on
// 127.0.0.1 (a free port) with a fixed answer per path, which may stop short
// of its announced length or trickle out at a given rate, and a minisign key
// pair made for the test that signs packages and manifests' signatures.
//
//   UpdateSigner key;                                   // a fresh key pair
//   UpdateServer server;
//   server.answer("/pkg", {200, package});
//   server.answer("/update.json", {200, release_manifest("1.0.3", server.url("/pkg"), key.sign(package))});
//   settings.endpoint = server.url("/update.json");
//   settings.pubkey = key.public_key_setting();
//
// The server is an HttpStub: it runs on a thread of its own and stops, with
// every open connection, when the object goes.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "support/http_stub.h"

namespace tarnwick::testing {

class UpdateServer {
 public:
  struct Answer {
    int status = 200;
    std::shared_ptr<const std::string> body;
    // Announces the whole length but closes after this many bytes.
    std::size_t cut_after = SIZE_MAX;
    // Bytes a second (0: as fast as the socket takes them).
    std::size_t rate = 0;
  };
  UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  void answer(const std::string& path, int status, std::string body, std::size_t cut_after = SIZE_MAX,
              std::size_t rate = 0);
  std::string url(std::string_view path) const;  // "http://127.0.0.1:<port>" + path
  int requests(const std::string& path) const;

 private:
  StubResponse reply(const StubRequest& request);

  mutable std::mutex m_mutex;
  std::map<std::string, Answer> m_answers;
  HttpStub m_http;  // last: it stops before the answers go
};

// A minisign key pair with a random key id.
class UpdateSigner {
 public:
  UpdateSigner();
  // The public key as the build setting holds it: Base64 of the two-line key text.
  std::string public_key_setting() const;
  // The signature as a manifest holds it: Base64 of the four-line signature text.
  // `prehashed` signs the BLAKE2b-512 hash ("ED"), else the data itself ("Ed").
  std::string sign(std::string_view data, bool prehashed = true,
                   std::string_view trusted_comment = "timestamp:1767225600\tfile:tarnwick") const;

 private:
  std::array<unsigned char, 8> m_id{};
  std::array<unsigned char, 32> m_public{};
  std::array<unsigned char, 64> m_secret{};
};

// A release manifest offering `version` for linux-x86_64.
std::string release_manifest(const std::string& version, const std::string& url, const std::string& signature,
                             const std::string& notes = "修复若干问题");

}  // namespace tarnwick::testing
