#pragma once
// Provider names as the module publishes them: looked up without regard to letter case, and listed
// sorted without regard to case, the underscore coming before any letter.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "providers/catalogue.h"

namespace brevant::providers {

// The index of the entry whose provider name matches `name` (ASCII letters compare without case).
std::optional<std::size_t> findProvider(std::span<const CatalogueEntry> entries, std::u16string_view name);

// The names of all entries, sorted, joined with ",".
std::u16string providerNameList(std::span<const CatalogueEntry> entries);

}  // namespace brevant::providers
