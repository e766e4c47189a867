/*
 * Checks that the Windows protector seals text for the current user. Sealed text, including a
 * non-ASCII letter and the empty string, opens in a fresh instance and does not show its
 * plaintext. It is refused with SecretError when one byte is altered or when the data is far too
 * short.
 */
#include "platform/windows/dpapi_secret_protector.h"

#include <gtest/gtest.h>

namespace brevant::testing {
namespace {

TEST(DpapiSecretProtector, SealsForTheCurrentUserAndRefusesAlteredData) {
  platform::DpapiSecretProtector protector;
  const auto sealed = protector.protect("quiltbark-ç");
  EXPECT_EQ(std::search(sealed.begin(), sealed.end(), std::begin("quiltbark"), std::end("quiltbark") - 1),
            sealed.end());
  EXPECT_EQ(platform::DpapiSecretProtector().unprotect(sealed), "quiltbark-ç");
  EXPECT_EQ(protector.unprotect(protector.protect("")), "");

  auto altered = sealed;
  // Flips bit 0x40 of the middle byte.
  altered[altered.size() / 2] ^= 0x40;
  EXPECT_THROW(protector.unprotect(altered), settings::SecretError);
  EXPECT_THROW(protector.unprotect(std::vector<std::uint8_t>{1, 2, 3}), settings::SecretError);
}

}  // namespace
}  // namespace brevant::testing
