#pragma once
// An in-memory registry for tests, with switches that make it fail the way a real store can.

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "settings/registry.h"

namespace brevant::testing {

class MemoryRegistry final : public settings::Registry {
 public:
  std::unique_ptr<settings::RegistryKey> openOrCreateKey(std::string_view path) override;
  std::unique_ptr<settings::RegistryKey> openKey(std::string_view path) override;

  bool hasKey(std::string_view path) const;
  void removeKey(std::string_view path);

  // Fault injection.
  bool refuseToCreateKeys = false;   // openOrCreateKey returns nullptr for absent keys
  bool failWrites = false;           // setValue and deleteValue throw ERegistryException
  int opens = 0;                     // keys handed out so far
  int openHandles = 0;               // keys handed out and not yet released

 private:
  friend class MemoryRegistryKey;
  using Values = std::map<std::string, settings::RegistryValue>;  // folded name -> value
  mutable std::mutex mutex_;
  std::map<std::string, Values> keys_;  // folded path -> values
};

}  // namespace brevant::testing
