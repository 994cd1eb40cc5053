#include "support/update_server.h"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "util/json.h"

namespace tarnwick::testing {

namespace {

std::string b64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);
  return out;
}

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

UpdateServer::UpdateServer() {
  m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
      ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 || ::listen(m_fd, 16) != 0) {
    throw std::runtime_error("cannot listen on a loopback port");
  }
  m_port = ntohs(addr.sin_port);
  m_thread = std::thread([this] { serve(); });
}

UpdateServer::~UpdateServer() {
  m_stop = true;
  ::shutdown(m_fd, SHUT_RDWR);
  ::close(m_fd);
  m_thread.join();
}

void UpdateServer::answer(const std::string& path, int status, std::string body, std::size_t cut_after,
                          std::size_t rate) {
  std::lock_guard lock(m_mutex);
  m_answers[path] = Answer{status, std::make_shared<const std::string>(std::move(body)), cut_after, rate};
}

std::string UpdateServer::url(std::string_view path) const {
  return fmt::format("http://127.0.0.1:{}{}", m_port, path);
}

int UpdateServer::requests(const std::string& path) const {
  std::lock_guard lock(m_mutex);
  const auto it = m_requests.find(path);
  return it == m_requests.end() ? 0 : it->second;
}

void UpdateServer::serve() {
  while (!m_stop) {
    const int c = ::accept(m_fd, nullptr, nullptr);
    if (c < 0) {
      return;
    }
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = ::read(c, buf, sizeof(buf));
      if (n <= 0) {
        break;
      }
      request.append(buf, static_cast<std::size_t>(n));
    }
    const auto start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    path = path.substr(0, path.find('?'));
    Answer a{404, std::make_shared<const std::string>("not found")};
    {
      std::lock_guard lock(m_mutex);
      ++m_requests[path];
      if (auto it = m_answers.find(path); it != m_answers.end()) {
        a = it->second;
      }
    }
    reply(c, a);
    ::close(c);
  }
}

void UpdateServer::reply(int fd, const Answer& a) {
  const std::string& body = *a.body;
  const std::string head = fmt::format(
      "HTTP/1.1 {} {}\r\nContent-Type: application/octet-stream\r\nContent-Length: {}\r\nConnection: close\r\n\r\n",
      a.status, a.status == 200 ? "OK" : "Error", body.size());
  if (!write_all(fd, head.data(), head.size())) {
    return;
  }
  const std::size_t total = std::min(body.size(), a.cut_after);
  // Paced answers go out in pieces of a twentieth of a second's worth.
  const std::size_t piece = a.rate == 0 ? total : std::max<std::size_t>(a.rate / 20, 1);
  for (std::size_t off = 0; off < total && !m_stop; off += piece) {
    if (!write_all(fd, body.data() + off, std::min(piece, total - off))) {
      return;
    }
    if (a.rate != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
}

UpdateSigner::UpdateSigner() {
  if (sodium_init() < 0) {
    throw std::runtime_error("libsodium cannot start");
  }
  crypto_sign_keypair(m_public.data(), m_secret.data());
  randombytes_buf(m_id.data(), m_id.size());
}

std::string UpdateSigner::public_key_setting() const {
  std::string raw = "Ed";
  raw.append(reinterpret_cast<const char*>(m_id.data()), m_id.size());
  raw.append(reinterpret_cast<const char*>(m_public.data()), m_public.size());
  const std::string text = "untrusted comment: minisign public key\n" +
                           b64(reinterpret_cast<const unsigned char*>(raw.data()), raw.size()) + "\n";
  return b64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::string UpdateSigner::sign(std::string_view data, bool prehashed, std::string_view trusted_comment) const {
  unsigned char sig[64];
  if (prehashed) {
    unsigned char hash[64];
    crypto_generichash(hash, sizeof(hash), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    crypto_sign_detached(sig, nullptr, hash, sizeof(hash), m_secret.data());
  } else {
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         m_secret.data());
  }
  std::string raw = prehashed ? "ED" : "Ed";
  raw.append(reinterpret_cast<const char*>(m_id.data()), m_id.size());
  raw.append(reinterpret_cast<const char*>(sig), sizeof(sig));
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

std::string release_manifest(const std::string& version, const std::string& url, const std::string& signature,
                             const std::string& notes) {
  return Json{{"version", version},
              {"notes", notes},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"platforms", {{"linux-x86_64", {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

}  // namespace tarnwick::testing
