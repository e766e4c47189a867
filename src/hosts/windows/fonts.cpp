/*
 * Looks up whether font families are installed by enumerating them, caches each answer, and builds
 * font handles scaled to a dpi.
 */
#include "hosts/windows/fonts.h"

#include <map>
#include <mutex>

namespace brevant::hosts {
namespace {

int CALLBACK noteFamily(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  // Returning 0 stops the enumeration at the first match, which is enough to know that the family
  // exists.
  return 0;
}

bool installed(const std::wstring& family) {
  static std::mutex mutex;
  // Each family is enumerated once per process; the mutex guards this shared cache.
  static std::map<std::wstring, bool> known;
  const std::lock_guard lock(mutex);
  const auto cached = known.find(family);
  if (cached != known.end()) return cached->second;
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  // At most LF_FACESIZE - 1 characters are copied, so the zeroed last character stays as the
  // terminator.
  family.copy(wanted.lfFaceName, LF_FACESIZE - 1);
  bool found = false;
  HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &wanted, noteFamily, reinterpret_cast<LPARAM>(&found), 0);
  ReleaseDC(nullptr, screen);
  known[family] = found;
  return found;
}

}  // namespace

std::wstring installedFamily(const std::vector<std::wstring>& families) {
  for (const std::wstring& family : families)
    if (installed(family)) return family;
  return families.empty() ? std::wstring(L"Tahoma") : families.back();
}

Font::Font(const FontChoice& choice, UINT dpi) {
  LOGFONTW font{};
  // A negative height asks for the character height rather than the cell height; 11 px at 120 dpi
  // gives -MulDiv(11, 120, 96) = -14 (13.75 rounded).
  font.lfHeight = -MulDiv(choice.height, static_cast<int>(dpi), 96);
  font.lfWeight = choice.bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  installedFamily(choice.families).copy(font.lfFaceName, LF_FACESIZE - 1);
  handle_ = CreateFontIndirectW(&font);
}

Font::~Font() {
  if (handle_) DeleteObject(handle_);
}

Font& Font::operator=(Font&& other) noexcept {
  if (this != &other) {
    if (handle_) DeleteObject(handle_);
    handle_ = other.handle_;
    other.handle_ = nullptr;
  }
  return *this;
}

}  // namespace brevant::hosts
