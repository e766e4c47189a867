/*
 * Implements the in-memory registry. keys_ maps a folded path to a map from folded value name to
 * value, and each MemoryRegistryKey handle reads and writes that map under the registry's mutex.
 * Paths and names are folded by dropping leading backslashes and folding ASCII case, so lookups
 * ignore case. Handles hold a reference to the registry, which must outlive them, and each handle
 * counts itself in opens and openHandles. The failWrites and refuseToCreateKeys switches let tests
 * inject store failures.
 */
#include "support/memory_registry.h"

#include "settings/ascii_case.h"

namespace brevant::testing {
namespace {

// With leading backslashes dropped and case folded, "\Software\X" and "software\x" fold to the
// same string and so name the same key.
std::string fold(std::string_view text) {
  while (!text.empty() && text.front() == '\\') text.remove_prefix(1);
  std::string folded(text);
  for (char& c : folded) c = settings::foldAsciiCase(c);
  return folded;
}

}  // namespace

class MemoryRegistryKey final : public settings::RegistryKey {
 public:
  MemoryRegistryKey(MemoryRegistry& registry, std::string path) : registry_(registry), path_(std::move(path)) {
    ++registry_.opens;
    ++registry_.openHandles;
  }
  ~MemoryRegistryKey() override { --registry_.openHandles; }

  std::optional<settings::RegistryValue> value(std::string_view name) const override {
    const std::lock_guard guard(registry_.mutex_);
    const auto& values = registry_.keys_[path_];
    const auto found = values.find(fold(name));
    return found == values.end() ? std::nullopt : std::optional(found->second);
  }

  void setValue(std::string_view name, const settings::RegistryValue& value) override {
    const std::lock_guard guard(registry_.mutex_);
    // The failure check comes before any change, so an injected failure leaves the stored values
    // as they were.
    if (registry_.failWrites) throw settings::ERegistryException("injected write failure");
    registry_.keys_[path_][fold(name)] = value;
  }

  void deleteValue(std::string_view name) override {
    const std::lock_guard guard(registry_.mutex_);
    if (registry_.failWrites) throw settings::ERegistryException("injected write failure");
    // Erasing a name that isn't there does nothing, so deleting an absent value raises no error.
    registry_.keys_[path_].erase(fold(name));
  }

 private:
  MemoryRegistry& registry_;
  std::string path_;
};

// An absent key is created by inserting an empty value map, unless refuseToCreateKeys is set; in
// that case only absent keys give nullptr, and existing keys still open.
std::unique_ptr<settings::RegistryKey> MemoryRegistry::openOrCreateKey(std::string_view path) {
  {
    const std::lock_guard guard(mutex_);
    if (!keys_.contains(fold(path))) {
      if (refuseToCreateKeys) return nullptr;
      keys_[fold(path)];
    }
  }
  return std::make_unique<MemoryRegistryKey>(*this, fold(path));
}

std::unique_ptr<settings::RegistryKey> MemoryRegistry::openKey(std::string_view path) {
  // Never creates a key: an absent path gives nullptr.
  if (!hasKey(path)) return nullptr;
  return std::make_unique<MemoryRegistryKey>(*this, fold(path));
}

bool MemoryRegistry::hasKey(std::string_view path) const {
  const std::lock_guard guard(mutex_);
  return keys_.contains(fold(path));
}

void MemoryRegistry::removeKey(std::string_view path) {
  const std::lock_guard guard(mutex_);
  keys_.erase(fold(path));
}

}  // namespace brevant::testing
