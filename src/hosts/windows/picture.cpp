/*
 * Keeps the PNG bytes of a resource and decodes them with WIC when needed. The constructor decodes
 * only the size. drawFitted gets the centred, proportional target from fittedRect, then asks
 * scaled for a premultiplied 32-bit bitmap of exactly that size and alpha-blends it. The last
 * bitmap is cached by size, so repeated paints at an unchanged size decode nothing.
 */
#include "hosts/windows/picture.h"

#include <wincodec.h>

#include <algorithm>

namespace brevant::hosts {
namespace {

// Owns one reference of a COM interface.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T** out() { return &p_; }
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  T* p_ = nullptr;
};

// The first frame of the PNG, optionally scaled, as premultiplied 32-bit BGRA.
bool decode(const std::vector<std::uint8_t>& png, UINT width, UINT height, std::vector<std::uint8_t>* pixels,
            UINT* naturalWidth, UINT* naturalHeight) {
  Com<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.out()))))
    return false;
  Com<IWICStream> stream;
  if (FAILED(factory->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(const_cast<BYTE*>(png.data()), static_cast<DWORD>(png.size()))))
    return false;
  Com<IWICBitmapDecoder> decoder;
  if (FAILED(factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                              decoder.out())))
    return false;
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(decoder->GetFrame(0, frame.out()))) return false;
  UINT w = 0, h = 0;
  if (FAILED(frame->GetSize(&w, &h))) return false;
  if (naturalWidth) *naturalWidth = w;
  if (naturalHeight) *naturalHeight = h;
  // A null `pixels` asks for the size only, and `width` and `height` are then ignored.
  if (!pixels) return true;
  Com<IWICBitmapScaler> scaler;
  if (FAILED(factory->CreateBitmapScaler(scaler.out())) ||
      FAILED(scaler->Initialize(frame.get(), width, height, WICBitmapInterpolationModeFant)))
    return false;
  Com<IWICFormatConverter> converter;
  if (FAILED(factory->CreateFormatConverter(converter.out())) ||
      FAILED(converter->Initialize(scaler.get(), GUID_WICPixelFormat32bppPBGRA, WICBitmapDitherTypeNone, nullptr,
                                   0.0, WICBitmapPaletteTypeCustom)))
    return false;
  // Four bytes per pixel in rows of width * 4: 100 x 50 gives 20000 bytes.
  pixels->resize(static_cast<std::size_t>(width) * height * 4);
  return SUCCEEDED(converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(pixels->size()), pixels->data()));
}

}  // namespace

RECT fittedRect(int width, int height, const RECT& box) {
  const int boxWidth = box.right - box.left, boxHeight = box.bottom - box.top;
  // An empty picture or box yields an empty rectangle at the box's corner, which drawFitted skips.
  if (width <= 0 || height <= 0 || boxWidth <= 0 || boxHeight <= 0) return RECT{box.left, box.top, box.left, box.top};
  // The width is fitted first, and the height if it then overflows: a 200 x 100 picture in a 100 x
  // 100 box gives 100 x 50 with top at 25, while a 100 x 200 one gives h = 200 > 100, so 50 x 100
  // with left at 25.
  int w = boxWidth, h = MulDiv(height, boxWidth, width);
  if (h > boxHeight) {
    h = boxHeight;
    w = MulDiv(width, boxHeight, height);
  }
  const int left = box.left + (boxWidth - w) / 2, top = box.top + (boxHeight - h) / 2;
  return RECT{left, top, left + w, top + h};
}

Picture::Picture(int id) {
  HMODULE module = GetModuleHandleW(nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(10));  // RT_RCDATA
  if (!found) return;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const std::uint8_t*>(LockResource(loaded));
  if (!bytes) return;
  png_.assign(bytes, bytes + SizeofResource(module, found));
  UINT w = 0, h = 0;
  // A resource that does not decode leaves the size at 0 x 0, so nothing is ever drawn.
  if (decode(png_, 0, 0, nullptr, &w, &h)) {
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
  }
}

Picture::~Picture() {
  if (cache_) DeleteObject(cache_);
}

HBITMAP Picture::scaled(int width, int height) {
  if (cache_ && cacheWidth_ == width && cacheHeight_ == height) return cache_;
  std::vector<std::uint8_t> pixels;
  if (!decode(png_, static_cast<UINT>(width), static_cast<UINT>(height), &pixels, nullptr, nullptr)) return nullptr;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height puts row 0 at the top, which matches WIC's row order, so the pixels copy
  // straight in.
  info.bmiHeader.biHeight = -height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return nullptr;
  // 32-bit DIB rows need no padding, so they have the same width * 4 layout as `pixels`.
  std::copy(pixels.begin(), pixels.end(), static_cast<std::uint8_t*>(bits));
  if (cache_) DeleteObject(cache_);
  cache_ = bitmap;
  cacheWidth_ = width;
  cacheHeight_ = height;
  return cache_;
}

void Picture::drawFitted(HDC dc, const RECT& box) {
  const RECT target = fittedRect(width_, height_, box);
  const int w = target.right - target.left, h = target.bottom - target.top;
  if (w <= 0 || h <= 0) return;
  HBITMAP bitmap = scaled(w, h);
  if (!bitmap) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ previous = SelectObject(source, bitmap);
  // AC_SRC_ALPHA with constant alpha 255 uses the per-pixel alpha, which AlphaBlend expects
  // premultiplied, as decode produces it.
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, target.left, target.top, w, h, source, 0, 0, w, h, blend);
  // The previous bitmap is selected back before DeleteDC, so the cached bitmap is not left
  // selected into a deleted DC.
  SelectObject(source, previous);
  DeleteDC(source);
}

}  // namespace brevant::hosts
