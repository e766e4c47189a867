/*
 * Implements FileRegistry, a store of registry keys kept in a file. Reads go through load(), which
 * parses the whole file each time. Every change goes through update(), which takes the mutex and
 * an flock on the side lock file, re-reads the file, applies the change, and renames a formatted
 * temporary file over the store. Each key handed out is a FileRegistryKey holding a snapshot of
 * its values: reads answer from the snapshot, and writes re-run update() and then refresh the
 * snapshot from the file as stored.
 */
#include "platform/linux/file_registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/config_dir.h"

namespace brevant::platform {
namespace {

using settings::ERegistryException;
using settings::RegFile;
using settings::RegFileKey;
using settings::RegistryValue;

// Writing the store failed (as opposed to the store being unreadable or damaged).
class StoreWriteError : public ERegistryException {
 public:
  using ERegistryException::ERegistryException;
};

// Drops any number of leading backslashes and places the key under HKEY_CURRENT_USER; e.g.
// "\Software\X" and "Software\X" both give "HKEY_CURRENT_USER\Software\X".
std::string fullKeyPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return "HKEY_CURRENT_USER\\" + std::string(path);
}

std::string systemError(int error) { return std::strerror(error); }

// Closes the descriptor when it leaves scope, so a throw in load() or update() still releases it;
// a negative value from a failed open is kept and not closed.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Loops because write may store fewer bytes than asked. It retries on EINTR and treats any other
// error, or a zero-byte write, as failure.
bool writeAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

class FileRegistryKey final : public settings::RegistryKey {
 public:
  FileRegistryKey(FileRegistry& registry, std::string path, RegFileKey snapshot)
      : registry_(registry), path_(std::move(path)), snapshot_(std::move(snapshot)) {}

  // Answers from the snapshot taken at open or at this key's last change, so another process's
  // edits show up only in a key opened later.
  std::optional<RegistryValue> value(std::string_view name) const override {
    const RegistryValue* found = snapshot_.find(name);
    return found ? std::optional(*found) : std::nullopt;
  }

  void setValue(std::string_view name, const RegistryValue& value) override {
    change([&](RegFileKey& key) { key.set(name, value); });
  }

  void deleteValue(std::string_view name) override {
    change([&](RegFileKey& key) { key.erase(name); });
  }

 private:
  // Edits the freshly loaded file, not the snapshot, so values written by others since the open
  // are kept; afterwards the snapshot takes the key as stored.
  template <typename Change>
  void change(Change&& apply) {
    registry_.update([&](RegFile& file) {
      RegFileKey& key = file.findOrAdd(path_);
      apply(key);
      snapshot_ = key;
    });
  }

  FileRegistry& registry_;
  std::string path_;
  RegFileKey snapshot_;
};

}  // namespace

FileRegistry::FileRegistry(std::filesystem::path file) : file_(std::move(file)) {}

std::filesystem::path FileRegistry::defaultPath() { return userConfigDir() / "registry.reg"; }

// A missing file, or a missing folder on its path, reads as an empty store. Other open or read
// errors, and syntax errors, become an ERegistryException naming the path.
RegFile FileRegistry::load() const {
  FileDescriptor fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) return {};  // no store yet
    throw ERegistryException("Cannot read the registry file " + file_.string() + ": " + systemError(error));
  }
  std::vector<std::uint8_t> bytes;
  std::uint8_t buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    // errno is saved at once, before the later calls can change it.
    const int error = errno;
    if (n < 0 && error == EINTR) continue;
    if (n < 0) throw ERegistryException("Cannot read the registry file " + file_.string() + ": " + systemError(error));
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  try {
    return settings::parseRegFile(bytes);
  } catch (const settings::RegFileSyntaxError& error) {
    throw ERegistryException("The registry file " + file_.string() + " is damaged at line " +
                             std::to_string(error.line()) + ": " + error.what());
  }
}

void FileRegistry::update(const std::function<void(RegFile&)>& change) {
  const std::lock_guard guard(writeMutex_);
  // A bare file name has an empty parent, so the current folder is used instead.
  const std::filesystem::path folder = file_.parent_path().empty() ? "." : file_.parent_path();
  const auto failed = [this](const std::string& what, int error) {
    return StoreWriteError("Cannot write the registry file " + file_.string() + ": " + what + ": " +
                           systemError(error));
  };

  std::error_code ignored;
  // Only a folder created here is set to 0700, and parents made by create_directories keep their
  // default mode. Errors are ignored at this point and show up when the lock file cannot be
  // opened.
  if (!std::filesystem::exists(folder, ignored)) {
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
  }
  const std::string lockPath = file_.string() + ".lock";
  // The lock is taken on a separate file because the store is replaced by rename: a lock held on
  // the replaced file would not exclude a writer that opened the new one.
  FileDescriptor lock(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (const int error = errno; lock.get() < 0) throw failed("cannot open " + lockPath, error);
  // flock waits until the other holder lets go, and an interrupted wait is retried. The lock is
  // released when `lock` closes at the end of the call, after the rename.
  while (::flock(lock.get(), LOCK_EX) != 0)
    if (const int error = errno; error != EINTR) throw failed("cannot lock " + lockPath, error);

  RegFile contents = load();  // a damaged file stops here, before anything is written
  change(contents);
  const std::string text = settings::formatRegFile(contents);

  // The temporary file lives in the same folder so that the rename stays on one file system and is
  // atomic; the leading dot hides it, e.g. ".registry.reg.XXXXXX".
  std::string temporary = folder / ".";
  temporary += file_.filename().string();
  temporary += ".XXXXXX";
  FileDescriptor out(::mkstemp(temporary.data()));
  if (const int error = errno; out.get() < 0) throw failed("cannot create a temporary file", error);
  // Mode 0600 is set before any text is written, and fsync makes the contents durable before the
  // rename makes them visible.
  const bool ok = ::fchmod(out.get(), 0600) == 0 && writeAll(out.get(), text) && ::fsync(out.get()) == 0;
  const int error = errno;
  if (!ok || ::rename(temporary.c_str(), file_.c_str()) != 0) {
    // Picks the errno of the step that failed: the error saved from the write chain, or the
    // rename's own.
    const int renameError = ok ? errno : error;
    ::unlink(temporary.c_str());
    throw failed("cannot replace it", renameError);
  }
}

// An existing key is opened from a plain load; only a missing key takes the write lock. A write
// failure returns null, while a damaged or unreadable store still throws.
std::unique_ptr<settings::RegistryKey> FileRegistry::openOrCreateKey(std::string_view path) {
  const std::string fullPath = fullKeyPath(path);
  RegFile contents = load();
  if (const RegFileKey* key = contents.find(fullPath))
    return std::make_unique<FileRegistryKey>(*this, fullPath, *key);
  RegFileKey created;
  try {
    update([&](RegFile& file) { created = file.findOrAdd(fullPath); });
  } catch (const StoreWriteError&) {
    return nullptr;  // neither opened nor created
  }
  return std::make_unique<FileRegistryKey>(*this, fullPath, std::move(created));
}

// Does no writing: a missing key gives null and is not created.
std::unique_ptr<settings::RegistryKey> FileRegistry::openKey(std::string_view path) {
  const std::string fullPath = fullKeyPath(path);
  RegFile contents = load();
  const RegFileKey* key = contents.find(fullPath);
  if (!key) return nullptr;
  return std::make_unique<FileRegistryKey>(*this, fullPath, *key);
}

}  // namespace brevant::platform
