#pragma once
// Failures of the wire codec, and what they mean for the connection that carried them.
//
// Every failure says whether the byte stream is still in step after it (the message was read to its end,
// so the request can be answered with an error reply and the connection goes on) or not (the message end
// cannot be found any more, so the connection has to be closed).

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace brevant::datasnap {

enum class Recovery {
  SkipMessage,      // the whole message was consumed: fail that request, keep the connection
  CloseConnection,  // the stream is out of step: close the connection
};

enum class WireErrorKind {
  // Reading the message stream.
  UnexpectedByte,   // a byte that cannot stand where it stands (structure broken)
  BadLiteral,       // a bare word other than true, false, null
  BadEscape,        // an unknown backslash escape or bad \u digits in a string
  BadNumber,        // a number token that is not a number, or a block length that is not an integer
  NestingTooDeep,
  StringTooLong,
  NumberTooLong,
  TooManyValues,
  BlockTooLarge,    // a raw block inside a data array over its limit
  MessageTooLarge,
  TruncatedStream,  // the stream ended inside a message
  // The meaning of a message.
  NotARequest,      // a well-formed message that is not {"method":...,"params":[...]}
  UnknownVerb,
  MalformedMessage, // a known message whose members do not have the expected shape
  UnexpectedReply,  // a reply of another kind than the one awaited
  // Rows, field values and OleVariant streams.
  MalformedRow,
  TypeMismatch,     // a field whose form does not suit the type it is read as
  ValueOutOfRange,
  ValueTooLarge,
  MalformedVariant,
  UnsupportedVariantType,
  IncompleteValue,  // a value whose rest still has to be fetched with more_blob
};

struct WireError {
  WireErrorKind kind;
  Recovery recovery;
  std::string detail;

  friend bool operator==(const WireError&, const WireError&) = default;
};

const char* toString(WireErrorKind kind);

inline WireError skipMessageError(WireErrorKind kind, std::string detail) {
  return {kind, Recovery::SkipMessage, std::move(detail)};
}

// A value or the wire error that prevented it.
template <class T>
class Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Expected(WireError error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok());
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok());
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const WireError& error() const {
    assert(!ok());
    return std::get<1>(state_);
  }

 private:
  std::variant<T, WireError> state_;
};

// For operations that produce nothing but may fail.
struct Done {
  friend bool operator==(Done, Done) = default;
};

}  // namespace brevant::datasnap
