/*
 * Seals passwords with libsodium's secretbox under one random per-user key kept in a file. key()
 * reads the key once and caches it under a mutex, and the first protect creates the file if it is
 * missing. unprotect does not create a key, so a lost key file is reported as an error. A sealed
 * value is a version byte, a random nonce, and then the secretbox output (tag plus ciphertext).
 */
#include "platform/linux/sodium_secret_protector.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/config_dir.h"

namespace brevant::platform {
namespace {

using settings::SecretError;

constexpr std::uint8_t kVersion = 1;
// The header is the version byte and then the nonce; with secretbox's 24-byte nonce it is 25
// bytes.
constexpr std::size_t kHeaderSize = 1 + crypto_secretbox_NONCEBYTES;

void initialiseSodium() {
  // The function-local static runs sodium_init only once, even with several threads; a failure is
  // kept and reported on every later call.
  static const int status = sodium_init();
  if (status < 0) throw SecretError("libsodium could not be initialised");
}

}  // namespace

SodiumSecretProtector::SodiumSecretProtector(std::filesystem::path keyFile) : keyFile_(std::move(keyFile)) {
  static_assert(std::tuple_size_v<Key> == crypto_secretbox_KEYBYTES);
}

std::filesystem::path SodiumSecretProtector::defaultKeyPath() { return userConfigDir() / "secret.key"; }

std::optional<SodiumSecretProtector::Key> SodiumSecretProtector::readKeyFile() const {
  const int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // Only a missing file means there is no key; any other open error throws.
    if (errno == ENOENT) return std::nullopt;
    throw SecretError("Cannot read the key file " + keyFile_.string() + ": " + std::strerror(errno));
  }
  struct stat info {};
  std::array<std::uint8_t, sizeof(Key) + 1> buffer{};  // one byte more, to notice a file that is too long
  const bool statOk = ::fstat(fd, &info) == 0;
  const ssize_t n = ::read(fd, buffer.data(), buffer.size());
  ::close(fd);
  // Refuses any group or other permission bit. This check comes before the length check, so a file
  // that others can read is reported even when it is also damaged.
  if (statOk && (info.st_mode & 077) != 0)
    throw SecretError("The key file " + keyFile_.string() + " may be read by other users; make it mode 0600");
  Key key;
  // Exactly the key's size must have been read; a read error (-1) fails here as well.
  if (n != static_cast<ssize_t>(key.size())) throw SecretError("The key file " + keyFile_.string() + " is damaged");
  std::copy_n(buffer.begin(), key.size(), key.begin());
  // Wipes the buffer copy; the key itself lives on in the returned value and in the cache.
  sodium_memzero(buffer.data(), buffer.size());
  return key;
}

SodiumSecretProtector::Key SodiumSecretProtector::key(bool createWhenMissing) {
  const std::lock_guard guard(mutex_);
  // Once cached, the key is not read again, so a key file removed or replaced later goes unnoticed
  // by this object.
  if (cached_) return *cached_;
  if (auto existing = readKeyFile()) return *(cached_ = existing);
  if (!createWhenMissing)
    throw SecretError("The key file " + keyFile_.string() +
                      " is missing, so the stored passwords cannot be read; set them again with brevant-config");

  std::error_code ignored;
  const std::filesystem::path folder = keyFile_.parent_path().empty() ? "." : keyFile_.parent_path();
  if (!std::filesystem::exists(folder, ignored)) {
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
  }
  Key fresh;
  // The fresh key goes into a private temporary file first, so the key file appears complete with
  // mode 0600 or does not appear.
  randombytes_buf(fresh.data(), fresh.size());
  std::string temporary = (folder / ".secret.key.XXXXXX").string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) throw SecretError("Cannot create the key file " + keyFile_.string() + ": " + std::strerror(errno));
  const bool written = ::fchmod(fd, 0600) == 0 &&
                       ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) &&
                       ::fsync(fd) == 0;
  ::close(fd);
  // link() never replaces a key file that another process made meanwhile; that one wins.
  const bool linked = written && ::link(temporary.c_str(), keyFile_.c_str()) == 0;
  // errno is saved before unlink can change it.
  const int error = errno;
  ::unlink(temporary.c_str());
  sodium_memzero(fresh.data(), fresh.size());
  // EEXIST after a good write means another process linked its key first. That is accepted, and
  // its key is read back below.
  if (!linked && !(written && error == EEXIST))
    throw SecretError("Cannot create the key file " + keyFile_.string() + ": " + std::strerror(error));
  // Reading the file back makes this process use whichever key file won, its own or another
  // process's.
  auto stored = readKeyFile();
  if (!stored) throw SecretError("The key file " + keyFile_.string() + " vanished while it was made");
  return *(cached_ = stored);
}

std::vector<std::uint8_t> SodiumSecretProtector::protect(std::string_view secret) {
  initialiseSodium();
  const Key k = key(true);
  // The size is header plus tag plus secret; e.g. an 8-byte password seals to 25 + 16 + 8 = 49
  // bytes. A fresh nonce per call makes two seals of the same password differ.
  std::vector<std::uint8_t> sealed(kHeaderSize + crypto_secretbox_MACBYTES + secret.size());
  sealed[0] = kVersion;
  randombytes_buf(sealed.data() + 1, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + kHeaderSize, reinterpret_cast<const unsigned char*>(secret.data()),
                        secret.size(), sealed.data() + 1, k.data());
  return sealed;
}

std::string SodiumSecretProtector::unprotect(std::span<const std::uint8_t> sealed) {
  initialiseSodium();
  // Checked before the key is loaded, so a damaged value is reported even when the key file is
  // missing. The shortest valid value, for an empty secret, is header plus tag.
  if (sealed.size() < kHeaderSize + crypto_secretbox_MACBYTES || sealed[0] != kVersion)
    throw SecretError("A stored password is damaged");
  const Key k = key(false);
  std::string secret(sealed.size() - kHeaderSize - crypto_secretbox_MACBYTES, '\0');
  // The authenticated open fails on any altered byte or on the wrong key, and then the function
  // throws instead of returning text.
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(secret.data()), sealed.data() + kHeaderSize,
                                 sealed.size() - kHeaderSize, sealed.data() + 1, k.data()) != 0)
    throw SecretError("A stored password cannot be opened with the key file " + keyFile_.string() +
                      " (it was altered or sealed with another key); set it again with brevant-config");
  return secret;
}

}  // namespace brevant::platform
