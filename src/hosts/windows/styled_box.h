#pragma once
// The message and confirmation boxes of the program's light style: a modal dialog with the caption, an
// optional icon, the text and a row of buttons, centred on the screen. It runs its own message loop on the
// calling thread, so a box on a worker thread holds only that thread.

#include <windows.h>

#include <string>
#include <vector>

namespace brevant::hosts {

enum class BoxIcon { None, Error, Question };

struct BoxContent {
  HWND owner = nullptr;  // disabled while the box is up; null for none
  std::wstring caption;
  std::wstring text;
  BoxIcon icon = BoxIcon::None;
  std::vector<std::wstring> buttons;  // captions, "&" marking the access key
  int defaultButton = 0;              // chosen by Enter, focused first
  int escapeButton = 0;               // chosen by Escape and by closing the box
};

// Shows the box and returns the index of the button chosen.
int showStyledBox(const BoxContent& content);

// Control identifiers inside a box, for whoever reads it (accessibility tools, tests).
inline constexpr int kBoxTextId = 200;
inline constexpr int kBoxIconId = 201;
inline constexpr int kBoxFirstButtonId = 100;

}  // namespace brevant::hosts
