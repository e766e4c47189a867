/*
 * Readers take a span that starts at the value and use only its first 2, 4 or 8 bytes. Store
 * helpers append to the end of a vector. Patch helpers overwrite bytes that were already written,
 * so a placeholder stored earlier can be filled in later without moving anything. The bit-cast
 * helpers turn IEEE bits into floating values and back, so a float or double travels through the
 * integer loads and stores.
 */
#pragma once
// Little-endian loads and stores, the byte order of every number in a binary data packet.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace brevant::datapacket {

// Both bytes are promoted to int before the shift and then cast back; for example, bytes 0x34 0x12
// give 0x1234.
inline std::uint16_t loadU16(std::span<const std::uint8_t> b) { return static_cast<std::uint16_t>(b[0] | (b[1] << 8)); }
inline std::uint32_t loadU32(std::span<const std::uint8_t> b) {
  return std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) | (std::uint32_t{b[3]} << 24);
}
inline std::uint64_t loadU64(std::span<const std::uint8_t> b) {
  // The first four bytes give the low half and the next four give the high half, so the span must
  // hold at least eight bytes.
  return std::uint64_t{loadU32(b)} | (std::uint64_t{loadU32(b.subspan(4))} << 32);
}

inline void storeU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void storeU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void storeU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The vector does not grow here, so at + 1 (or at + 3 for patchU32) must already be below
// out.size(); operator[] does not check this.
inline void patchU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint16_t v) {
  out[at] = static_cast<std::uint8_t>(v);
  out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void patchU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// memcpy keeps the reinterpretation well defined where a pointer cast would not be; the bits are
// in host layout and come from loadU64.
inline double bitsToDouble(std::uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline std::uint64_t doubleToBits(double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
inline float bitsToFloat(std::uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline std::uint32_t floatToBits(float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

}  // namespace brevant::datapacket
