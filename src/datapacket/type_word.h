#pragma once
// The 32-bit type word that describes a column or a property in a binary data packet, and the other small
// constants of the format: column attributes, record status bits, per-field flags.

#include <cstdint>

namespace brevant::datapacket {

// Type codes (bits 16..21 of the type word).
enum class TypeCode : std::uint8_t {
  Unknown = 0,
  Int = 1,
  UInt = 2,
  Bool = 3,
  Float = 4,  // IEEE double (size 8) or extended (size 10)
  Bcd = 5,
  Date = 6,
  Time = 7,
  Timestamp = 8,  // double, milliseconds
  ZString = 9,    // ANSI text
  Unicode = 10,   // UTF-16LE text
  Bytes = 11,     // fixed bytes, VarBytes, blobs and memos
  Adt = 12,
  Array = 13,
  EmbeddedTable = 14,
  Reference = 15,
  BigDecimal = 16,
  SqlTimestamp = 17,  // 16-byte year/month/day/hour/minute/second/fraction record
  FmtBcd = 18,
  Single = 27,
  SqlTimestampOffset = 36,
};

namespace type_bits {
inline constexpr std::uint32_t kSizeMask = 0x0000FFFFu;
inline constexpr std::uint32_t kCodeMask = 0x003F0000u;
inline constexpr unsigned kCodeShift = 16;
inline constexpr std::uint32_t kVarying = 0x00400000u;
inline constexpr std::uint32_t kArray = 0x00800000u;
inline constexpr std::uint32_t kPseudo = 0x01000000u;
inline constexpr std::uint32_t kCompressedArray = 0x02000000u;
inline constexpr std::uint32_t kEmbedded = 0x04000000u;
inline constexpr std::uint32_t kRoundTrip = 0x80000000u;  // properties only: copied into deltas
}  // namespace type_bits

// Accessors over a raw type word.
struct TypeWord {
  std::uint32_t raw = 0;

  constexpr std::uint16_t size() const { return static_cast<std::uint16_t>(raw & type_bits::kSizeMask); }
  constexpr TypeCode code() const {
    return static_cast<TypeCode>((raw & type_bits::kCodeMask) >> type_bits::kCodeShift);
  }
  constexpr bool varying() const { return (raw & type_bits::kVarying) != 0; }
  constexpr bool array() const { return (raw & type_bits::kArray) != 0; }
  constexpr bool pseudo() const { return (raw & type_bits::kPseudo) != 0; }
  constexpr bool embedded() const { return (raw & type_bits::kEmbedded) != 0; }
  constexpr bool roundTrip() const { return (raw & type_bits::kRoundTrip) != 0; }
  // A column that holds a nested dataset; its size is the number of columns below it, counted recursively.
  constexpr bool nestedTable() const { return code() == TypeCode::EmbeddedTable; }
  // Varying BYTES with a 4-byte length: blobs and memos.
  constexpr bool blob() const { return code() == TypeCode::Bytes && varying() && size() == 4; }
};

constexpr std::uint32_t makeTypeWord(TypeCode code, std::uint32_t size, std::uint32_t flags = 0) {
  return (static_cast<std::uint32_t>(code) << type_bits::kCodeShift) | (size & type_bits::kSizeMask) | flags;
}

// Column attribute flags (the u16 after the type word).
namespace field_attributes {
inline constexpr std::uint16_t kHidden = 0x0001;
inline constexpr std::uint16_t kReadOnly = 0x0002;
inline constexpr std::uint16_t kRequired = 0x0004;
inline constexpr std::uint16_t kLink = 0x0008;
}  // namespace field_attributes

// Record status bits (the first byte of every row).
namespace record_status {
inline constexpr std::uint8_t kUnmodified = 0x00;
inline constexpr std::uint8_t kOriginal = 0x01;  // delta: the old values of a modified record
inline constexpr std::uint8_t kDeleted = 0x02;
inline constexpr std::uint8_t kInserted = 0x04;
inline constexpr std::uint8_t kModified = 0x08;  // delta: the new values of a modified record
inline constexpr std::uint8_t kUnused = 0x20;
inline constexpr std::uint8_t kDetailsModified = 0x40;
}  // namespace record_status

// Provider flags as PROVFLAGS carries them.
namespace provider_flags {
inline constexpr std::uint8_t kInUpdate = 0x01;
inline constexpr std::uint8_t kInWhere = 0x02;
inline constexpr std::uint8_t kInKey = 0x04;
inline constexpr std::uint8_t kHidden = 0x08;
inline constexpr std::uint8_t kDefault = kInUpdate | kInWhere;
}  // namespace provider_flags

// Length words with this bit set mean "not fetched" (blobs, nested rows): no data follows.
inline constexpr std::uint32_t kDelayedBit = 0x80000000u;

}  // namespace brevant::datapacket
