#pragma once
// The program's own light visual style: the colours and fonts that every window and box of the process uses.

#include <windows.h>

namespace brevant::hosts::style {

// Window and dialog background: a light slate.
inline constexpr COLORREF kWindow = RGB(0xE4, 0xE9, 0xEC);
// Text on the window.
inline constexpr COLORREF kText = RGB(0x22, 0x31, 0x3A);
// Panels: a dark emerald slate, so that white text reads on them.
inline constexpr COLORREF kPanel = RGB(0x2B, 0x5C, 0x55);
// Edges: light and dark sides of raised and lowered borders.
inline constexpr COLORREF kEdgeLight = RGB(0xFF, 0xFF, 0xFF);
inline constexpr COLORREF kEdgeDark = RGB(0x8A, 0x9A, 0xA4);
inline constexpr COLORREF kEdgeDarker = RGB(0x5B, 0x6B, 0x75);
// The accent: emerald.
inline constexpr COLORREF kAccent = RGB(0x1F, 0x9E, 0x7A);
inline constexpr COLORREF kAccentDark = RGB(0x11, 0x6B, 0x52);
// Buttons of the boxes.
inline constexpr COLORREF kButtonFace = RGB(0xF5, 0xF7, 0xF8);
inline constexpr COLORREF kButtonHot = RGB(0xE2, 0xF3, 0xEE);
inline constexpr COLORREF kButtonBorder = RGB(0xA9, 0xB6, 0xBE);
inline constexpr COLORREF kButtonText = RGB(0x22, 0x31, 0x3A);
// The "highlight text" colour of the style (the version display uses it).
inline constexpr COLORREF kHighlightText = RGB(0xFF, 0xFF, 0xFF);

}  // namespace brevant::hosts::style
