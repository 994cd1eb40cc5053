/*
 * Tests for the device identity. They check that an identity is created once with owner-only modes
 * and read back unchanged, and that anything at the key path holding no usable key is renamed
 * aside and replaced, without anything ever being written through a link. They also check that a
 * key file others can read is tightened in place, and that the v3 connect payload is signed so
 * libsodium verifies it against the stored public key. Every test builds its paths under a
 * `testing::ScratchHome`.
 */
#include "protocol/device_identity.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "support/scratch.h"

namespace tarnwick::protocol {
namespace {

TEST(DeviceIdentity, IsCreatedOnceOwnerOnlyAndReadBackTheSame) {
  testing::ScratchHome home;
  const std::string path = (home.path() / ".tarnwick/gateway-device.json").string();
  const auto made = load_or_create_device_identity(path);
  ASSERT_TRUE(made.has_value()) << made.error();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Masking with 0777 requires exactly 0600; for the folder, masking with 0077 only requires that
  // group and others have no bits.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat((home.path() / ".tarnwick").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0U);
  EXPECT_EQ(made->public_key.size(), 32U);
  // 64 characters is the hex form of a 32-byte SHA-256 digest.
  EXPECT_EQ(made->device_id.size(), 64U);

  // A second load returning the same secret key shows the file was read back, not replaced by a
  // new identity.
  const auto again = load_or_create_device_identity(path);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->device_id, made->device_id);
  EXPECT_EQ(again->secret_key, made->secret_key);
}

// The names beside `path` that a broken identity was set aside under.
std::vector<std::filesystem::path> set_aside(const std::string& path) {
  std::vector<std::filesystem::path> out;
  const std::filesystem::path p(path);
  for (const auto& e : std::filesystem::directory_iterator(p.parent_path())) {
    if (e.path().filename().string().starts_with(p.filename().string() + ".broken-")) out.push_back(e.path());
  }
  return out;
}

TEST(DeviceIdentity, WhatHoldsNoKeyOfOursIsSetAsideAndANewIdentityMadeNeverThroughALink) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& at, const std::filesystem::path& outside)> make;
  };
  const auto text = [](std::string body) {
    return [body](const std::filesystem::path& at, const std::filesystem::path&) { testing::write_text(at, body); };
  };
  // Each case leaves something at `at` that is no usable key; the link cases point at `outside`,
  // so a write through the link would show up there.
  const Case cases[] = {
      {"malformed", text("{\"secretKey\": ")},
      {"empty", text("")},
      {"short key", text("{\"secretKey\": \"short\"}")},
      {"wrong type", text("{\"secretKey\": 42}")},
      {"an array", text("[\"secretKey\"]")},
      {"not UTF-8", text("{\"secretKey\": \"\xff\xfe\"}")},
      {"huge", text("{\"pad\": \"" + std::string(200 * 1024, 'x') + "\"}")},
      {"folder", [](const auto& at, const auto&) { std::filesystem::create_directories(at / "inside"); }},
      {"FIFO", [](const auto& at, const auto&) { testing::make_fifo(at); }},
      {"dangling link", [](const auto& at, const auto& outside) { std::filesystem::create_symlink(outside, at); }},
      {"link to a key",
       [](const auto& at, const auto& outside) {
         // A valid identity is made outside first, so a loader that followed the link would find a
         // good key; it must still be set aside.
         ASSERT_TRUE(load_or_create_device_identity(outside.string()).has_value());
         std::filesystem::create_symlink(outside, at);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh home per case keeps the set-aside count starting from zero.
    testing::ScratchHome home;
    std::filesystem::create_directories(home.path() / ".tarnwick");
    const auto at = home.path() / ".tarnwick/gateway-device.json";
    const auto outside = home.path() / "elsewhere/key.json";
    std::filesystem::create_directories(outside.parent_path());
    c.make(at, outside);
    const bool outside_before = std::filesystem::exists(outside);
    // The outside file's text is kept so a write through the link can be detected afterwards.
    const std::string outside_text = outside_before ? testing::read_text(outside) : "";

    const auto made = load_or_create_device_identity(at.string());
    ASSERT_TRUE(made.has_value()) << made.error();
    EXPECT_EQ(made->public_key.size(), 32U);
    // The new key is a file of its own in our folder, owner-only.
    const auto status = std::filesystem::symlink_status(at);
    EXPECT_EQ(status.type(), std::filesystem::file_type::regular);
    struct stat st {};
    ASSERT_EQ(::lstat(at.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    // What stood there is kept aside, and nothing outside was written.
    EXPECT_EQ(set_aside(at.string()).size(), 1U);
    EXPECT_EQ(std::filesystem::exists(outside), outside_before);
    if (outside_before) {
      EXPECT_EQ(testing::read_text(outside), outside_text);
    }
    // The next start reads the new identity back.
    const auto again = load_or_create_device_identity(at.string());
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->device_id, made->device_id);
    // The second load finds a good key, so nothing more is renamed and the count stays at one.
    EXPECT_EQ(set_aside(at.string()).size(), 1U);
  }
}

TEST(DeviceIdentity, AKeyFileOthersCanReadIsMadeOwnerOnlyAndKept) {
  testing::ScratchHome home;
  const std::string path = (home.path() / ".tarnwick/gateway-device.json").string();
  const auto made = load_or_create_device_identity(path);
  ASSERT_TRUE(made.has_value()) << made.error();
  // 0644 gives group and others read access; the next load must narrow this to 0600 rather than
  // set the file aside.
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  const auto again = load_or_create_device_identity(path);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->device_id, made->device_id);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  EXPECT_TRUE(set_aside(path).empty());
}

TEST(DeviceIdentity, SignsTheGatewaysV3PayloadVerifiablyWithTheAdvertisedKey) {
  testing::ScratchHome home;
  const auto id = load_or_create_device_identity((home.path() / "k.json").string());
  ASSERT_TRUE(id.has_value());
  // The platform " Linux " checks trimming and lower case; the empty device family leaves the
  // payload ending in "|".
  ConnectProof proof{
      id->device_id, "gateway-client", "backend", "operator", {"operator.admin", "operator.read"}, 1737264000000, "tok",
      "n-1",         " Linux ",        ""};
  const std::string payload = device_auth_payload(proof);
  // The field order is v3, device id, client id, mode, role, the scopes joined by ",", the
  // signed-at time, token, nonce, platform and device family.
  EXPECT_EQ(payload, "v3|" + id->device_id + "|gateway-client|backend|operator|operator.admin,operator.read|" +
                         "1737264000000|tok|n-1|linux|");
  const std::string sig = sign_payload(*id, payload);
  EXPECT_EQ(sig.find_first_of("+/="), std::string::npos);  // base64url without padding
  std::string raw(crypto_sign_BYTES, '\0');
  std::size_t len = 0;
  // Decoding uses the URL-safe, unpadded variant, matching what `sign_payload` produces.
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), sig.data(), sig.size(), nullptr,
                              &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
            0);
  EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(raw.data()),
                                        reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                        reinterpret_cast<const unsigned char*>(id->public_key.data())),
            0);
  // The bits 11111011 11111111 split into the sextets 62, 63 and 60 (zero-filled), written '-',
  // '_' and '8' in the URL alphabet where the standard one uses '+' and '/', with no '=' after.
  EXPECT_EQ(base64url(std::string("\xfb\xff", 2)), "-_8");
}

}  // namespace
}  // namespace tarnwick::protocol
