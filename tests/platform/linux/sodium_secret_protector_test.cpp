/*
 * Checks that the Linux secret protector seals strings with a key kept in a file. The first
 * protect creates a 32-byte key file with mode 0600, and a second instance on the same file opens
 * what the first one sealed. Flipped bytes, truncated data and a different key file are each
 * refused with SecretError. A key file that is missing, or that others can read, gives an error
 * naming the cause, and no new key is created.
 */
#include "platform/linux/sodium_secret_protector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace brevant::testing {
namespace {

using platform::SodiumSecretProtector;

TEST(SodiumSecretProtector, SealsAndOpensWithAPrivateKeyFile) {
  TempDir dir;
  const auto keyFile = dir / "cfg" / "secret.key";
  SodiumSecretProtector protector(keyFile);
  const auto sealed = protector.protect("quiltbark");
  const auto again = protector.protect("quiltbark");
  // Sealing the same text twice gives different bytes, so sealed values cannot be compared to
  // detect equal secrets.
  EXPECT_NE(sealed, again) << "every seal takes a fresh nonce";
  // The plaintext must not appear anywhere in the sealed bytes; end minus one leaves out the
  // literal's terminating NUL.
  EXPECT_EQ(std::search(sealed.begin(), sealed.end(), std::begin("quiltbark"), std::end("quiltbark") - 1),
            sealed.end());

  struct stat info {};
  ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The key file holds exactly 32 bytes.
  EXPECT_EQ(info.st_size, 32);

  // A second instance (another process) opens it with the same key file.
  SodiumSecretProtector other(keyFile);
  EXPECT_EQ(other.unprotect(sealed), "quiltbark");
  // The empty string also survives a round trip.
  EXPECT_EQ(other.unprotect(other.protect("")), "");
}

TEST(SodiumSecretProtector, RefusesAlteredDataAndForeignKeys) {
  TempDir dir;
  SodiumSecretProtector protector(dir / "a.key");
  const auto sealed = protector.protect("Segredo123");

  // The low bit is flipped in the first byte, in a byte inside the data, and in the last byte.
  for (std::size_t at : {std::size_t{0}, std::size_t{5}, sealed.size() - 1}) {
    auto altered = sealed;
    altered[at] ^= 1;
    EXPECT_THROW(protector.unprotect(altered), settings::SecretError) << "byte " << at;
  }
  // Ten bytes, too short to be a whole sealed value.
  EXPECT_THROW(protector.unprotect(std::vector<std::uint8_t>(sealed.begin(), sealed.begin() + 10)),
               settings::SecretError);

  SodiumSecretProtector foreign(dir / "b.key");
  // The protect call creates b.key on first use; unprotect alone does not, as the next test shows.
  foreign.protect("makes b.key");
  EXPECT_THROW(foreign.unprotect(sealed), settings::SecretError);
}

TEST(SodiumSecretProtector, AMissingOrExposedKeyFileIsAClearError) {
  TempDir dir;
  std::vector<std::uint8_t> sealed;
  {
    SodiumSecretProtector protector(dir / "secret.key");
    sealed = protector.protect("pw");
  }
  ::chmod((dir / "secret.key").c_str(), 0644);
  try {
    // The key file now has mode 0644, which lets group and others read it.
    SodiumSecretProtector(dir / "secret.key").unprotect(sealed);
    ADD_FAILURE() << "opened with a key file that others may read";
  } catch (const settings::SecretError& error) {
    EXPECT_NE(std::string(error.what()).find("0600"), std::string::npos) << error.what();
  }
  std::filesystem::remove(dir / "secret.key");
  try {
    SodiumSecretProtector(dir / "secret.key").unprotect(sealed);
    ADD_FAILURE() << "opened without a key file";
  } catch (const settings::SecretError& error) {
    EXPECT_NE(std::string(error.what()).find("missing"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "secret.key")) << "unprotect never makes a key";
}

}  // namespace
}  // namespace brevant::testing
