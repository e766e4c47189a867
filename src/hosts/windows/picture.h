#pragma once
// A PNG picture from the program's resources (Windows Imaging Component decodes it), drawn scaled
// proportionally to fit a box with its alpha channel blended.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace brevant::hosts {

class Picture {
 public:
  // The RCDATA resource `id` of the running program. A picture that cannot be read draws nothing.
  explicit Picture(int id);
  ~Picture();
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  // Scaled proportionally to fit `box` and centred in it.
  void drawFitted(HDC dc, const RECT& box);

 private:
  HBITMAP scaled(int width, int height);

  std::vector<std::uint8_t> png_;
  int width_ = 0, height_ = 0;
  HBITMAP cache_ = nullptr;
  int cacheWidth_ = 0, cacheHeight_ = 0;
};

// Where a picture of `width` x `height` lands when scaled proportionally to fit `box` and centred.
RECT fittedRect(int width, int height, const RECT& box);

}  // namespace brevant::hosts
