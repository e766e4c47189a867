/*
 * Builds the text of a freedesktop autostart entry that starts the program and writes it to an
 * autostart directory beside the user's configuration directory. The file is written under a
 * temporary name, flushed with fsync and then renamed over the entry, so the entry is replaced
 * only once the new text is fully written and flushed.
 */
#include "hosts/linux/desktop_autostart.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/linux/config_dir.h"

namespace brevant::hosts {
namespace {

[[noreturn]] void fail(const std::filesystem::path& path, int error) {
  throw std::runtime_error("Failed to write the autostart entry " + path.string() + ": " + std::strerror(error));
}

}  // namespace

std::string desktopExecFor(std::string_view programPath) {
  std::string quoted = "\"";
  for (char c : programPath) {
    // A control character is refused outright rather than placed inside the quoted Exec argument.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
      throw std::invalid_argument("The program's path holds a control character");
    // Inside the double quotes, these four characters are backslash-escaped.
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  // The Exec key is a string value: its own escapes come on top of the quoting.
  std::string value;
  // The second pass doubles every backslash, including the ones added above, and doubles each %; a
  // $ in the path therefore ends up as \\$ in the file.
  for (char c : quoted) {
    if (c == '\\') value += '\\';
    if (c == '%') value += '%';
    value += c;
  }
  return value;
}

std::string desktopEntryFor(std::string_view programPath) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Brevant DataSnap\n"
         "Comment=Servidor Brevant DataSnap\n"
         "Exec=" +
         desktopExecFor(programPath) +
         "\n"
         "Terminal=false\n";
}

std::filesystem::path DesktopAutostart::entryPath() {
  return platform::userConfigDir().parent_path() / "autostart" / "BrevantDataSnap.desktop";
}

void DesktopAutostart::write(const std::string& programPath) {
  const std::string text = desktopEntryFor(programPath);
  const std::filesystem::path path = entryPath();
  std::error_code error;
  // create_directories also succeeds when the directories already exist.
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) fail(path, error.value());

  const std::filesystem::path temporary = path.string() + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(path, errno);
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    // An interrupted write is retried, and a write of zero bytes is reported as EIO so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int cause = n < 0 ? errno : EIO;
      ::close(fd);
      ::unlink(temporary.c_str());
      fail(path, cause);
    }
    written += static_cast<std::size_t>(n);
  }
  // fsync runs before close so the data is flushed before the rename makes it visible; both
  // results are captured, and the fsync error is reported first.
  const int syncError = ::fsync(fd) == 0 ? 0 : errno;
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  if (syncError != 0 || closeError != 0) {
    ::unlink(temporary.c_str());
    fail(path, syncError != 0 ? syncError : closeError);
  }
  // The rename replaces any existing entry in one step, and the temporary file is removed when it
  // fails.
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int cause = errno;
    ::unlink(temporary.c_str());
    fail(path, cause);
  }
}

}  // namespace brevant::hosts
