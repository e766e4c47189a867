#pragma once
// The registry as this program sees it: keys under HKEY_CURRENT_USER holding typed values.
//
// Values travel as the raw bytes Windows keeps for them (strings as UTF-16LE with their terminator), so the
// reading rules in registry_reader.h behave the same on every back end.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brevant::settings {

// Value type numbers as Windows defines them (REG_SZ, REG_DWORD, ...).
enum class RegistryType : std::uint32_t {
  None = 0,
  String = 1,
  ExpandString = 2,
  Binary = 3,
  DWord = 4,
  DWordBigEndian = 5,
  Link = 6,
  MultiString = 7,
  ResourceList = 8,
  FullResourceDescriptor = 9,
  ResourceRequirementsList = 10,
  QWord = 11,
};

struct RegistryValue {
  std::uint32_t type = 0;           // a RegistryType number; other numbers are kept as they are
  std::vector<std::uint8_t> data;   // the value's bytes, exactly as stored

  RegistryType kind() const { return static_cast<RegistryType>(type); }
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

// Every failure of the registry layer. The messages of the reading rules are the platform's own
// ("Failed to get data for '%s'", "Invalid data type for '%s'").
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An open key. Value names compare without regard to letter case.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // The value, or nothing when the key has no value of that name.
  virtual std::optional<RegistryValue> value(std::string_view name) const = 0;
  virtual void setValue(std::string_view name, const RegistryValue& value) = 0;
  // Removing a value that does not exist is not an error.
  virtual void deleteValue(std::string_view name) = 0;
};

// HKEY_CURRENT_USER of the current user. Key paths are relative to it, with "\" between the parts; a leading
// "\" is allowed. Paths compare without regard to letter case.
class Registry {
 public:
  virtual ~Registry() = default;

  // Opens the key with full access, creating it (empty and persistent) when it is absent. Returns nullptr
  // when the key can be neither opened nor created. Throws ERegistryException when the store itself cannot
  // be read (a damaged store file, for instance).
  virtual std::unique_ptr<RegistryKey> openOrCreateKey(std::string_view path) = 0;

  // Opens an existing key for reading; nullptr when it does not exist.
  virtual std::unique_ptr<RegistryKey> openKey(std::string_view path) = 0;
};

}  // namespace brevant::settings
