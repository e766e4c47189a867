/*
 * Matches and lists provider names with ASCII letters folded to lower case, other characters
 * comparing by code unit. findProvider returns the first entry whose name folds equal to the
 * request, and providerNameList sorts the names by folded byte and joins them with commas,
 * widening each byte to one UTF-16 unit.
 */
#include "providers/provider_names.h"

#include <algorithm>
#include <vector>

namespace brevant::providers {
namespace {

// Folding to lower case puts "_" (0x5F) before every letter.
constexpr char16_t folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

bool sameName(std::u16string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char y) {
           // Bytes pass through unsigned char so values from 0x80 widen to 0x80 to 0xFF rather
           // than wrapping.
           return folded(x) == folded(static_cast<char16_t>(static_cast<unsigned char>(y)));
         });
}

bool foldedLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return folded(static_cast<char16_t>(static_cast<unsigned char>(x))) <
           folded(static_cast<char16_t>(static_cast<unsigned char>(y)));
  });
}

}  // namespace

std::optional<std::size_t> findProvider(std::span<const CatalogueEntry> entries, std::u16string_view name) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (sameName(name, entries[i].provider)) return i;
  }
  return std::nullopt;
}

std::u16string providerNameList(std::span<const CatalogueEntry> entries) {
  std::vector<std::string_view> names;
  for (const CatalogueEntry& entry : entries) names.push_back(entry.provider);
  // Folded, "Prov_X" precedes "ProvA" because '_' is 0x5F and 'a' is 0x61; stable_sort keeps
  // catalogue order for names that are equal when folded.
  std::stable_sort(names.begin(), names.end(), foldedLess);
  std::u16string list;
  for (const std::string_view name : names) {
    if (!list.empty()) list += u',';
    for (const char c : name) list += static_cast<char16_t>(static_cast<unsigned char>(c));
  }
  return list;
}

}  // namespace brevant::providers
