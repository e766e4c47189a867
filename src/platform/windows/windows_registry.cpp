/*
 * Implements the settings registry on the Win32 registry under HKEY_CURRENT_USER. Paths and names
 * arrive as UTF-8 and are widened to UTF-16 for the W functions. Each opened HKEY is wrapped in a
 * WindowsRegistryKey that owns it and closes it when destroyed. A missing value reads as nullopt
 * and a missing key opens as nullptr, while other read and delete failures throw
 * ERegistryException with the system's message text.
 */
#include "platform/windows/windows_registry.h"

#include <windows.h>

#include <string>

#include "settings/text_encoding.h"

namespace brevant::platform {
namespace {

using settings::ERegistryException;
using settings::RegistryValue;

// wchar_t is 16 bits on Windows, so copying the char16_t units one by one gives the UTF-16 the W
// functions expect.
std::wstring wide(std::string_view utf8) {
  const std::u16string text = settings::utf8ToUtf16(utf8);
  return std::wstring(text.begin(), text.end());
}

std::wstring keyPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  return wide(path);
}

std::string errorText(LONG code) {
  wchar_t* buffer = nullptr;
  const DWORD length =
      FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  // If FormatMessageW fails, length is 0 and buffer stays null, so text is empty and the numeric
  // fallback below is used.
  std::u16string text(buffer, buffer + length);
  LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u' ')) text.pop_back();
  return text.empty() ? "error " + std::to_string(code) : settings::utf16ToUtf8(text);
}

class WindowsRegistryKey final : public settings::RegistryKey {
 public:
  // Owns one open HKEY; copying is deleted so the handle is closed exactly once.
  explicit WindowsRegistryKey(HKEY key) : key_(key) {}
  ~WindowsRegistryKey() override { RegCloseKey(key_); }
  WindowsRegistryKey(const WindowsRegistryKey&) = delete;
  WindowsRegistryKey& operator=(const WindowsRegistryKey&) = delete;

  std::optional<RegistryValue> value(std::string_view name) const override {
    const std::wstring valueName = wide(name);
    for (;;) {
      DWORD type = 0;
      DWORD size = 0;
      // The first call passes no buffer and only learns the type and byte size; the second reads
      // into a buffer of that size.
      LONG status = RegQueryValueExW(key_, valueName.c_str(), nullptr, &type, nullptr, &size);
      if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
      if (status != ERROR_SUCCESS) throw ERegistryException("Cannot read '" + std::string(name) + "': " + errorText(status));
      RegistryValue result{type, std::vector<std::uint8_t>(size)};
      status = RegQueryValueExW(key_, valueName.c_str(), nullptr, &type, result.data.data(), &size);
      // If the value grew between the two calls, both calls are repeated with the new size; if it
      // was deleted in between, nullopt is returned.
      if (status == ERROR_MORE_DATA) continue;  // grew meanwhile
      if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
      if (status != ERROR_SUCCESS) throw ERegistryException("Cannot read '" + std::string(name) + "': " + errorText(status));
      result.type = type;
      // size now holds the bytes actually written, which can be fewer than the first call
      // reported.
      result.data.resize(size);
      return result;
    }
  }

  void setValue(std::string_view name, const RegistryValue& value) override {
    const LONG status = RegSetValueExW(key_, wide(name).c_str(), 0, value.type, value.data.data(),
                                       static_cast<DWORD>(value.data.size()));
    if (status != ERROR_SUCCESS) throw ERegistryException("Failed to set data for '" + std::string(name) + "'");
  }

  void deleteValue(std::string_view name) override {
    const LONG status = RegDeleteValueW(key_, wide(name).c_str());
    // Deleting a value that is not there counts as success.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      throw ERegistryException("Cannot delete '" + std::string(name) + "': " + errorText(status));
  }

 private:
  HKEY key_;
};

}  // namespace

std::unique_ptr<settings::RegistryKey> WindowsRegistry::openOrCreateKey(std::string_view path) {
  HKEY key = nullptr;
  // Creates every missing key along the path and opens it with full access; any failure gives
  // nullptr instead of an exception.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, keyPath(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return std::make_unique<WindowsRegistryKey>(key);
}

std::unique_ptr<settings::RegistryKey> WindowsRegistry::openKey(std::string_view path) {
  HKEY key = nullptr;
  // The handle is opened with KEY_READ, so a key from openKey is for reading; setValue and
  // deleteValue need a key from openOrCreateKey.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, keyPath(path).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return std::make_unique<WindowsRegistryKey>(key);
}

}  // namespace brevant::platform
