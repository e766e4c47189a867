#pragma once
// Fonts by family name, with substitutes for families that are not installed ("Agency FB" and "Courier" are
// missing on many machines): the first installed family of a list is used.

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace brevant::hosts {

struct FontChoice {
  std::vector<std::wstring> families;  // wanted first, substitutes after
  int height = 11;                     // character height in pixels at 96 dpi
  bool bold = false;
};

// The first family of the list that is installed; the last one when none is.
std::wstring installedFamily(const std::vector<std::wstring>& families);

// An owned font handle.
class Font {
 public:
  Font() = default;
  Font(const FontChoice& choice, UINT dpi);
  ~Font();
  Font(Font&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }
  Font& operator=(Font&& other) noexcept;
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  HFONT get() const { return handle_; }

 private:
  HFONT handle_ = nullptr;
};

}  // namespace brevant::hosts
