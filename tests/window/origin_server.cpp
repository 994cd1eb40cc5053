/*
 * Serves canned answers keyed by exact request path through a stub HTTP server, with a 404 for any
 * other path, and counts how many requests reached a given path.
 */
#include "window/origin_server.h"

#include <algorithm>

namespace tarnwick::testing {

OriginServer::OriginServer(std::map<std::string, Answer> answers)
    : m_answers(std::move(answers)), m_http([this](const StubRequest& request) {
        const auto it = m_answers.find(request.path());
        const Answer answer = it != m_answers.end() ? it->second : Answer{404, "text/plain", "not found", ""};
        StubResponse out{answer.status, answer.type, answer.body};
        // A Location header is sent only when the answer names one.
        if (!answer.location.empty()) out.headers["Location"] = answer.location;
        out.close = true;
        return out;
      }) {}

std::string OriginServer::origin() const { return m_http.base_url(); }

std::string OriginServer::url(std::string_view path) const { return origin() + std::string(path); }

// Compares whole paths exactly and returns 0 when none matched.
int OriginServer::requests(const std::string& path) const {
  const auto all = m_http.requests();
  return static_cast<int>(
      std::count_if(all.begin(), all.end(), [&](const StubRequest& r) { return r.path() == path; }));
}

}  // namespace tarnwick::testing
