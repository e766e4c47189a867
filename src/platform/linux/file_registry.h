#pragma once
// A registry kept in one file in the format of regedit's export files, standing in for HKEY_CURRENT_USER.
//
// - Every open reads the file afresh, so changes made by another process (brevant-config) apply to the next
//   open; many threads may open and read at once.
// - Writes re-read the file under a lock (in-process mutex plus an advisory lock on "<file>.lock" against
//   other processes), then replace it atomically: a temporary file in the same folder, mode 0600, renamed
//   over the old one.
// - A damaged file is reported with its path and line, and is never overwritten.

#include <filesystem>
#include <functional>
#include <mutex>

#include "settings/reg_file_format.h"
#include "settings/registry.h"

namespace brevant::platform {

class FileRegistry final : public settings::Registry {
 public:
  explicit FileRegistry(std::filesystem::path file);

  // ${XDG_CONFIG_HOME:-$HOME/.config}/BrevantDataSnap/registry.reg
  static std::filesystem::path defaultPath();

  std::unique_ptr<settings::RegistryKey> openOrCreateKey(std::string_view path) override;
  std::unique_ptr<settings::RegistryKey> openKey(std::string_view path) override;

  const std::filesystem::path& file() const { return file_; }

  // Runs `change` on the current contents under the write lock and stores the result.
  void update(const std::function<void(settings::RegFile&)>& change);
  settings::RegFile load() const;

 private:
  std::filesystem::path file_;
  std::mutex writeMutex_;
};

}  // namespace brevant::platform
