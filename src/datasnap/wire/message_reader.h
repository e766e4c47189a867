#pragma once
// Cuts a DataSnap byte stream into messages. The stream has no framing: objects follow each other with
// nothing in between, and a message ends where its outermost object closes (or, for an error object, where
// its first member ends). The reader is fed whatever bytes arrive, in pieces of any size, and hands out one
// complete message at a time; it never touches a socket, so tests and fuzzers feed it directly.
//
// What it accepts, as the peers write it:
//  - strings of raw Latin-1 bytes (each byte is the character with that code) with the escapes
//    \" \\ \/ \b \f \n \r \t and \uXXXX (either case of hex digits);
//  - numbers as tokens of digits, signs, '.', 'e', 'E' (kept as text);
//  - inside the array of a "data", "metadata" or "callback" member: a length N, optional spaces, then either
//    "]" or "," followed by exactly |N| raw bytes of any value, then "]";
//  - space, TAB, CR and LF between tokens; between messages also a single stray "}" after an error object
//    (from a sender that closed it).
//
// Limits (ReaderLimits, defaults below). Going over one either spoils just the message (the reader keeps
// following its structure without storing more of it, and reports the failure when the message has ended,
// with Recovery::SkipMessage) or makes the stream unusable (Recovery::CloseConnection):
//  - message size, blocks included, 16 MiB ............................................ close
//  - one raw block, 16 MiB (it is skipped, not stored) ................................. skip message
//  - one string or key, 65536 UTF-16 units .............................................. skip message
//  - one number token, 32 characters ..................................................... skip message
//  - values (members, elements, containers) in one message, 65536 ....................... skip message
//  - nesting depth, 32 ................................................................... close
// A bare word other than true/false/null and a bad escape also spoil only the message; any other
// unexpected byte, a block length that is not an integer, or bytes between messages that are not "{",
// close the stream. Memory held at any time: the unread input plus at most one message within the limits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "datasnap/wire/json_value.h"
#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

struct ReaderLimits {
  std::size_t maxMessageBytes = 16u << 20;
  std::size_t maxBlockBytes = 16u << 20;
  std::size_t maxStringUnits = 65536;
  std::size_t maxNumberChars = 32;
  std::size_t maxValues = 65536;
  std::size_t maxDepth = 32;
};

struct NeedMoreBytes {
  friend bool operator==(NeedMoreBytes, NeedMoreBytes) = default;
};

using ReadResult = std::variant<NeedMoreBytes, JsonValue, WireError>;

class MessageReader {
 public:
  explicit MessageReader(ReaderLimits limits = {});

  void feed(std::span<const std::uint8_t> bytes);
  void feed(std::string_view bytes);

  // The next complete message from the bytes fed so far. After a CloseConnection error every later call
  // returns that error again.
  ReadResult next();

  // For the end of the byte source: the error to report when it ended inside a message.
  std::optional<WireError> endOfStream() const;

  // True between messages (nothing of a message read yet).
  bool atMessageBoundary() const;
  std::size_t bufferedBytes() const { return input_.size() - position_; }
  const ReaderLimits& limits() const { return limits_; }

 private:
  enum class Mode {
    BetweenMessages,
    KeyOrObjectEnd,
    Key,
    Colon,
    Value,
    ValueOrArrayEnd,
    CommaOrEnd,
    String,
    StringEscape,
    StringUnicode,
    Number,
    Word,
    BlockLengthStart,
    BlockLength,
    BlockAfterLength,
    BlockBytes,
    BlockEnd,
  };
  enum class Step { Consumed, Retry };

  struct Frame {
    JsonValue container;
    bool isObject = false;
    std::u16string key;  // the pending member key of an object
    std::size_t members = 0;
  };

  Step step(std::uint8_t c);
  Step stepBetweenMessages(std::uint8_t c);
  Step stepValue(std::uint8_t c, bool arrayMayEnd);
  Step stepCommaOrEnd(std::uint8_t c);
  Step stepString(std::uint8_t c);
  Step stepEscape(std::uint8_t c);
  Step stepUnicode(std::uint8_t c);
  Step stepNumber(std::uint8_t c);
  Step stepWord(std::uint8_t c);
  Step stepBlock(std::uint8_t c);
  void consumeBlockBytes();

  void openContainer(bool isObject);
  void closeContainer();
  void attach(JsonValue value);
  void appendUnit(char16_t unit);
  void spoil(WireErrorKind kind, std::string detail);
  void fail(WireErrorKind kind, std::string detail);
  void finishMessage(JsonValue message);
  void resetMessageState();
  bool blockKeyPending() const;

  ReaderLimits limits_;
  std::vector<std::uint8_t> input_;
  std::size_t position_ = 0;

  Mode mode_ = Mode::BetweenMessages;
  std::vector<Frame> stack_;
  std::size_t messageBytes_ = 0;
  std::size_t valueCount_ = 0;
  bool errorMessage_ = false;      // the top object's first member is "error"
  bool strayBraceAllowed_ = false; // right after an error message

  std::u16string text_;
  bool textIsKey_ = false;
  unsigned unicodeDigits_ = 0;
  char16_t unicodeValue_ = 0;
  std::string token_;

  RawBlock block_;
  std::uint64_t blockRemaining_ = 0;
  bool blockStored_ = true;

  std::optional<WireError> spoiled_;  // the message is being read to its end, then reported
  std::optional<WireError> failed_;   // the stream is out of step for good
  std::optional<ReadResult> ready_;
};

}  // namespace brevant::datasnap
