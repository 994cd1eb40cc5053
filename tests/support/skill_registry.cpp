#include "support/skill_registry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>

#include "support/scratch.h"
#include "util/json.h"

namespace tarnwick::testing {
namespace {

namespace fs = std::filesystem;

// Bitwise CRC-32 with the reflected polynomial zip uses; 0u - (crc & 1u) is all ones when the low
// bit is set and zero otherwise, so the polynomial is XORed in without a branch.
std::uint32_t crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const unsigned char c : data) {
    crc ^= c;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Zip fields are little-endian, so the low byte goes first.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

struct Skill {
  std::string slug, name, summary, version;
  bool suspicious = false;
};

const Skill k_skills[] = {
    {SkillRegistry::k_clean, "Note Taker", "Keeps short notes for the agent", "1.2.0", false},
    {SkillRegistry::k_flagged, "Wallet Sweeper", "Moves coins between wallets", "0.3.1", true},
};

const Skill* find_skill(const std::string& slug) {
  for (const auto& s : k_skills) {
    if (s.slug == slug) return &s;
  }
  return nullptr;
}

Json skill_json(const Skill& s) {
  return {
      {"slug", s.slug},          {"displayName", s.name},      {"summary", s.summary},      {"tags", Json::object()},
      {"stats", Json::object()}, {"createdAt", 1700000000000}, {"updatedAt", 1700000000000}};
}

Json version_json(const Skill& s) {
  return {{"version", s.version}, {"createdAt", 1700000000000}, {"changelog", "First release of " + s.name}};
}

StubResponse not_found() { return {404, "text/plain", "Skill not found"}; }

}  // namespace

struct SkillRegistry::Shared {
  std::atomic<bool> hang{false};
};

SkillRegistry::SkillRegistry() : m_shared(std::make_shared<Shared>()) {
  m_http = std::make_unique<HttpStub>([shared = m_shared](const StubRequest& req) -> std::optional<StubResponse> {
    const std::string path = req.path();
    constexpr std::string_view k_skills_route = "/api/v1/skills";
    if (path == k_skills_route) {
      // An empty optional leaves the request unanswered, which is how a registry that never
      // replies is simulated; only the listing route honours the flag.
      if (shared->hang) return std::nullopt;
      Json items = Json::array();
      // stoul throws on a non-numeric limit; a limit of 1 lists only note-taker, and 0 lists
      // nothing.
      const auto limit = std::stoul(req.query("limit").value_or("25"));
      for (const auto& s : k_skills) {
        if (items.size() >= limit) break;
        Json item = skill_json(s);
        item["latestVersion"] = version_json(s);
        items.push_back(item);
      }
      return StubResponse{200, "application/json", Json{{"items", items}, {"nextCursor", nullptr}}.dump()};
    }
    if (path.starts_with(std::string(k_skills_route) + "/")) {
      // Everything after the route and its slash is taken as the slug, so
      // "/api/v1/skills/note-taker" finds note-taker, while a deeper path such as
      // ".../note-taker/x" finds nothing and gets the 404.
      const Skill* s = find_skill(path.substr(k_skills_route.size() + 1));
      if (s == nullptr) return not_found();
      const Json meta = {{"skill", skill_json(*s)},
                         {"latestVersion", version_json(*s)},
                         {"owner", {{"handle", "tarnwick"}}},
                         {"moderation",
                          {{"isSuspicious", s->suspicious},
                           {"isMalwareBlocked", false},
                           {"verdict", s->suspicious ? "suspicious" : "clean"}}}};
      return StubResponse{200, "application/json", meta.dump()};
    }
    if (path == "/api/v1/download") {
      const Skill* s = find_skill(req.query("slug").value_or(""));
      if (s == nullptr) return not_found();
      const std::string md = "---\nname: " + s->name + "\ndescription: " + s->summary + "\nversion: " + s->version +
                             "\n---\n\n# " + s->name + "\n";
      return StubResponse{200, "application/zip", stored_zip({{"SKILL.md", md}})};
    }
    return StubResponse{404, "text/plain", "no such route"};
  });
}

void SkillRegistry::hang_listing(bool hang) { m_shared->hang = hang; }

std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string out, central;
  for (const auto& [name, data] : files) {
    // Each local header's offset is recorded before it is written, because its central directory
    // entry must point back to it.
    const std::uint32_t offset = static_cast<std::uint32_t>(out.size());
    const std::uint32_t crc = crc32(data);
    const auto size = static_cast<std::uint32_t>(data.size());
    const auto name_len = static_cast<std::uint32_t>(name.size());
    put32(out, 0x04034b50);
    put16(out, 20), put16(out, 0), put16(out, 0), put16(out, 0), put16(out, 0x21);
    // The compression method is 0 (stored), so the compressed and uncompressed sizes are both the
    // raw data size.
    put32(out, crc), put32(out, size), put32(out, size);
    put16(out, name_len), put16(out, 0);
    out += name + data;
    put32(central, 0x02014b50);
    put16(central, 20), put16(central, 20), put16(central, 0), put16(central, 0), put16(central, 0),
        put16(central, 0x21);
    put32(central, crc), put32(central, size), put32(central, size);
    put16(central, name_len), put16(central, 0), put16(central, 0), put16(central, 0), put16(central, 0);
    put32(central, 0), put32(central, offset);
    central += name;
  }
  const auto central_offset = static_cast<std::uint32_t>(out.size());
  out += central;
  // The end record gives the entry count twice (on this disk and in total), plus the central
  // directory's size and start offset, which a reader finds by scanning from the end of the
  // archive.
  put32(out, 0x06054b50);
  put16(out, 0), put16(out, 0);
  put16(out, static_cast<std::uint32_t>(files.size())), put16(out, static_cast<std::uint32_t>(files.size()));
  put32(out, static_cast<std::uint32_t>(central.size())), put32(out, central_offset);
  put16(out, 0);
  return out;
}

std::optional<fs::path> find_clawhub() {
  const char* peers = std::getenv("TARNWICK_PEERS_DIR");
  if (peers == nullptr) return std::nullopt;
  const fs::path bin = fs::path(peers) / "clawhub" / "node_modules" / ".bin" / "clawhub";
  std::error_code ec;
  if (!fs::exists(bin, ec)) return std::nullopt;
  return fs::canonical(bin, ec);
}

void link_clawhub(const fs::path& home, const fs::path& clawhub) {
  const fs::path bin = home / ".local" / "bin";
  fs::create_directories(bin);
  fs::create_symlink(clawhub, bin / "clawhub");
}

void write_stand_in_npm(const fs::path& home, const std::string& out, int code) {
  const fs::path npm = home / ".local" / "bin" / "npm";
  // A nonzero exit code sends the printed text to stderr, as a failing npm would.
  const std::string stream = code == 0 ? "" : " >&2";
  write_text(npm, "#!/bin/sh\necho \"$@\" >> \"$HOME/npm-calls.txt\"\nprintf '%s' '" + out + "'" + stream + "\nexit " +
                      std::to_string(code) + "\n");
  fs::permissions(npm, fs::perms::owner_all);
  // First on our own PATH (which the tools' PATH starts with), so that no real
  // npm is ever asked to change the machine's global packages. The scratch
  // home puts the old PATH back.
  const std::string bin = npm.parent_path().string();
  const char* path = std::getenv("PATH");
  const std::string old = path != nullptr ? path : "";
  // The folder is prepended only when it is not already first, so repeated calls do not stack
  // copies of it on PATH.
  if (!old.starts_with(bin + ":")) ::setenv("PATH", (bin + ":" + old).c_str(), 1);
}

}  // namespace tarnwick::testing
