/*
 * Tests the device identity file and the signature made with it. The first test checks that a new
 * identity file is owner-only, that its folder has no group or other permission bits, that the
 * same keys come back on a second load, and that a malformed file is left untouched and reported
 * as an error. The second test checks the exact v3 payload text and the base64url alphabet, and
 * verifies the signature with libsodium against the advertised public key.
 */
#include "gateway/device_identity.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/stat.h>

#include "support/scratch.h"

namespace tarnwick::gateway {
namespace {

TEST(DeviceIdentity, IsCreatedOnceOwnerOnlyAndReadBackTheSame) {
  testing::ScratchHome home;
  const std::string path = (home.path() / ".tarnwick/gateway-device.json").string();
  const auto made = load_or_create_device_identity(path);
  ASSERT_TRUE(made.has_value()) << made.error();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // Only the permission bits are compared: 0600 means the owner may read and write and nobody else
  // may do anything.
  EXPECT_EQ(st.st_mode & 0777, 0600U);
  ASSERT_EQ(::stat((home.path() / ".tarnwick").c_str(), &st), 0);
  // Only the group and other bits must be zero, so the owner's own bits on the folder are left
  // free.
  EXPECT_EQ(st.st_mode & 0077, 0U);
  EXPECT_EQ(made->public_key.size(), 32U);
  EXPECT_EQ(made->device_id.size(), 64U);

  const auto again = load_or_create_device_identity(path);
  ASSERT_TRUE(again.has_value()) << again.error();
  EXPECT_EQ(again->device_id, made->device_id);
  EXPECT_EQ(again->secret_key, made->secret_key);

  // A file that is not ours stays, and is an error.
  testing::write_text(path, "{\"secretKey\": \"short\"}");
  // The file exists but its secret key is too short, so loading must fail rather than create a new
  // identity.
  EXPECT_FALSE(load_or_create_device_identity(path).has_value());
  // The failed load must not rewrite or replace the file, so its text is byte for byte what was
  // written.
  EXPECT_EQ(testing::read_text(path), "{\"secretKey\": \"short\"}");
}

TEST(DeviceIdentity, SignsTheGatewaysV3PayloadVerifiablyWithTheAdvertisedKey) {
  testing::ScratchHome home;
  const auto id = load_or_create_device_identity((home.path() / "k.json").string());
  ASSERT_TRUE(id.has_value());
  ConnectProof proof{id->device_id, "gateway-client", "backend", "operator", {"operator.admin", "operator.read"},
                     1737264000000, "tok", "n-1", " Linux ", ""};
  const std::string payload = device_auth_payload(proof);
  EXPECT_EQ(payload, "v3|" + id->device_id + "|gateway-client|backend|operator|operator.admin,operator.read|" +
                         "1737264000000|tok|n-1|linux|");
  const std::string sig = sign_payload(*id, payload);
  EXPECT_EQ(sig.find_first_of("+/="), std::string::npos);  // base64url without padding
  std::string raw(crypto_sign_BYTES, '\0');
  std::size_t len = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), sig.data(), sig.size(), nullptr,
                              &len, nullptr, sodium_base64_VARIANT_URLSAFE_NO_PADDING),
            0);
  EXPECT_EQ(crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(raw.data()),
                                        reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                                        reinterpret_cast<const unsigned char*>(id->public_key.data())),
            0);
  // Standard base64 of the bytes 0xfb 0xff is "+/8="; the url-safe form uses "-" and "_" for "+"
  // and "/" and drops the "=", giving "-_8".
  EXPECT_EQ(base64url(std::string("\xfb\xff", 2)), "-_8");
}

}  // namespace
}  // namespace tarnwick::gateway
