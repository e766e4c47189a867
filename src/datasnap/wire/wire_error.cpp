/*
 * Maps each WireErrorKind to a short lower-case phrase for messages and logs. The phrase names
 * only the kind; the particulars of a failure travel in the WireError's own detail string.
 */
#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

const char* toString(WireErrorKind kind) {
  // Every enumerator has a case and there is no default, so a compiler that checks switches can
  // warn when a kind is added without a phrase here.
  switch (kind) {
    case WireErrorKind::UnexpectedByte: return "unexpected byte";
    case WireErrorKind::BadLiteral: return "bad literal";
    case WireErrorKind::BadEscape: return "bad escape";
    case WireErrorKind::BadNumber: return "bad number";
    case WireErrorKind::NestingTooDeep: return "nesting too deep";
    case WireErrorKind::StringTooLong: return "string too long";
    case WireErrorKind::NumberTooLong: return "number too long";
    case WireErrorKind::TooManyValues: return "too many values";
    // This phrase does not echo the enumerator's name; it describes what the limit guards, a raw
    // block inside a data array.
    case WireErrorKind::BlockTooLarge: return "data array too large";
    case WireErrorKind::MessageTooLarge: return "message too large";
    case WireErrorKind::TruncatedStream: return "stream ended inside a message";
    case WireErrorKind::NotARequest: return "not a request";
    case WireErrorKind::UnknownVerb: return "unknown method";
    case WireErrorKind::MalformedMessage: return "malformed message";
    case WireErrorKind::UnexpectedReply: return "unexpected reply";
    case WireErrorKind::MalformedRow: return "malformed row";
    case WireErrorKind::TypeMismatch: return "type mismatch";
    case WireErrorKind::ValueOutOfRange: return "value out of range";
    case WireErrorKind::ValueTooLarge: return "value too large";
    case WireErrorKind::MalformedVariant: return "malformed variant";
    case WireErrorKind::UnsupportedVariantType: return "unsupported variant type";
    case WireErrorKind::IncompleteValue: return "incomplete value";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer, so the
  // function still returns text instead of running off its end.
  return "wire error";
}

}  // namespace brevant::datasnap
