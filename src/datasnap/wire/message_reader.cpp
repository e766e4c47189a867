/*
 * An incremental parser that turns a byte stream into whole messages one byte at a time, so input
 * may be split anywhere. feed() appends bytes, next() runs the state machine until a message
 * completes or input runs out, and endOfStream() reports a message cut short. A stack of frames
 * holds the open containers, and attach() places each finished value in the top frame. Errors come
 * in two grades: spoil() drops the current message but parses on to its end so the stream stays in
 * step, while fail() stops the reader with CloseConnection.
 */
#include "datasnap/wire/message_reader.h"

#include <algorithm>

namespace brevant::datasnap {
namespace {

// A word stops growing at nine characters, so long junk costs no memory and a cut-off token can
// never match true, false or null.
constexpr std::size_t kMaxWordChars = 8;   // longer than any of true/false/null
// Twenty characters hold the widest int64, "-9223372036854775808".
constexpr std::size_t kMaxLengthChars = 20;

bool isSpace(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }
// Only the character set is checked; the shape of a number is judged later, if at all.
bool isNumberChar(std::uint8_t c) { return isDigit(c) || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'; }
bool isLetter(std::uint8_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int hexValue(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For example, 0x41 gives "byte 0x41 'A'", and a byte outside printable ASCII gets only the hex.
std::string describeByte(std::uint8_t c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text = "byte 0x";
  text.push_back(kHex[c >> 4]);
  text.push_back(kHex[c & 0xF]);
  if (c >= 0x20 && c < 0x7F) {
    text += " '";
    text.push_back(static_cast<char>(c));
    text += "'";
  }
  return text;
}

}  // namespace

MessageReader::MessageReader(ReaderLimits limits) : limits_(limits) {}

// After fail() everything is ignored. Consumed bytes are dropped before appending, so the buffer
// holds only the unread tail plus the new bytes.
void MessageReader::feed(std::span<const std::uint8_t> bytes) {
  if (failed_) return;
  if (position_ == input_.size()) {
    input_.clear();
    position_ = 0;
  } else if (position_ > 0) {
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = 0;
  }
  input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void MessageReader::feed(std::string_view bytes) {
  feed(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

bool MessageReader::atMessageBoundary() const { return mode_ == Mode::BetweenMessages && !failed_; }

// A completed error message leaves the reader between messages, so an unclosed error object is not
// reported as truncated.
std::optional<WireError> MessageReader::endOfStream() const {
  if (failed_) return failed_;
  if (mode_ != Mode::BetweenMessages) {
    return WireError{WireErrorKind::TruncatedStream, Recovery::CloseConnection,
                     "the stream ended inside a message after " + std::to_string(messageBytes_) + " bytes"};
  }
  return std::nullopt;
}

ReadResult MessageReader::next() {
  if (failed_) return *failed_;
  // Stops as soon as one message is ready, so bytes of the next message stay buffered for the
  // following call.
  while (position_ < input_.size() && !ready_) {
    if (mode_ == Mode::BlockBytes) {
      consumeBlockBytes();
    } else {
      const Step result = step(input_[position_]);
      if (failed_) return *failed_;
      // The byte that ends a number or word belongs to what follows, such as a comma or bracket,
      // so it is not advanced past or counted twice.
      if (result == Step::Retry) continue;  // the same byte again, in the new mode
      ++position_;
      // Bytes between messages are not counted. The opening '{' is counted because openContainer
      // has already left BetweenMessages.
      if (mode_ != Mode::BetweenMessages) ++messageBytes_;
    }
    // Checked after every step, including a bulk copy of block bytes, so the limit holds however
    // the input is split.
    if (mode_ != Mode::BetweenMessages && messageBytes_ > limits_.maxMessageBytes) {
      fail(WireErrorKind::MessageTooLarge, "a message longer than " + std::to_string(limits_.maxMessageBytes) +
                                               " bytes");
      return *failed_;
    }
  }
  if (ready_) {
    ReadResult result = std::move(*ready_);
    ready_.reset();
    return result;
  }
  return NeedMoreBytes{};
}

// BlockBytes never reaches here in practice, since next() sends that mode to consumeBlockBytes.
MessageReader::Step MessageReader::step(std::uint8_t c) {
  switch (mode_) {
    case Mode::BetweenMessages: return stepBetweenMessages(c);
    // KeyOrObjectEnd follows '{' and allows '}' for an empty object; Key follows a comma and does
    // not, so {"a":1,} is rejected.
    case Mode::KeyOrObjectEnd:
    case Mode::Key:
      if (isSpace(c)) return Step::Consumed;
      if (c == '"') {
        text_.clear();
        textIsKey_ = true;
        mode_ = Mode::String;
        return Step::Consumed;
      }
      if (c == '}' && mode_ == Mode::KeyOrObjectEnd) {
        closeContainer();
        return Step::Consumed;
      }
      fail(WireErrorKind::UnexpectedByte, describeByte(c) + " where a member name was expected");
      return Step::Consumed;
    case Mode::Colon:
      if (isSpace(c)) return Step::Consumed;
      if (c == ':') {
        mode_ = Mode::Value;
        return Step::Consumed;
      }
      fail(WireErrorKind::UnexpectedByte, describeByte(c) + " where ':' was expected");
      return Step::Consumed;
    case Mode::Value: return stepValue(c, false);
    case Mode::ValueOrArrayEnd: return stepValue(c, true);
    case Mode::CommaOrEnd: return stepCommaOrEnd(c);
    case Mode::String: return stepString(c);
    case Mode::StringEscape: return stepEscape(c);
    case Mode::StringUnicode: return stepUnicode(c);
    case Mode::Number: return stepNumber(c);
    case Mode::Word: return stepWord(c);
    case Mode::BlockLengthStart:
    case Mode::BlockLength:
    case Mode::BlockAfterLength:
    case Mode::BlockEnd: return stepBlock(c);
    case Mode::BlockBytes: break;  // handled in bulk
  }
  return Step::Consumed;
}

MessageReader::Step MessageReader::stepBetweenMessages(std::uint8_t c) {
  if (isSpace(c)) return Step::Consumed;
  // An error message finishes after its first member, so a closing brace the peer did send arrives
  // here. For {"error":5}, the '}' ends the number, attach() finishes the message, and the retried
  // '}' is then consumed once on the next call.
  if (c == '}' && strayBraceAllowed_) {
    strayBraceAllowed_ = false;
    return Step::Consumed;
  }
  if (c != '{') {
    fail(WireErrorKind::UnexpectedByte, describeByte(c) + " where a message should start");
    return Step::Consumed;
  }
  // This also clears strayBraceAllowed_, so the stray brace is accepted only before the next
  // message begins.
  resetMessageState();
  openContainer(true);
  return Step::Consumed;
}

MessageReader::Step MessageReader::stepValue(std::uint8_t c, bool arrayMayEnd) {
  if (isSpace(c)) return Step::Consumed;
  if (c == ']' && arrayMayEnd) {
    closeContainer();
    return Step::Consumed;
  }
  if (c == '{' || c == '[') {
    // A '[' directly under a data, metadata or callback key is a raw block, not a JSON array.
    // hasBytes stays false until a comma follows the length.
    if (c == '[' && blockKeyPending()) {
      block_ = RawBlock{};
      block_.hasBytes = false;
      token_.clear();
      mode_ = Mode::BlockLengthStart;
      return Step::Consumed;
    }
    openContainer(c == '{');
    return Step::Consumed;
  }
  if (c == '"') {
    text_.clear();
    textIsKey_ = false;
    mode_ = Mode::String;
    return Step::Consumed;
  }
  if (isDigit(c) || c == '-' || c == '+') {
    token_.assign(1, static_cast<char>(c));
    mode_ = Mode::Number;
    return Step::Consumed;
  }
  if (isLetter(c)) {
    token_.assign(1, static_cast<char>(c));
    mode_ = Mode::Word;
    return Step::Consumed;
  }
  fail(WireErrorKind::UnexpectedByte, describeByte(c) + " where a value was expected");
  return Step::Consumed;
}

// After a comma an array expects a plain Value, not ValueOrArrayEnd, so a trailing comma before
// ']' is rejected.
MessageReader::Step MessageReader::stepCommaOrEnd(std::uint8_t c) {
  if (isSpace(c)) return Step::Consumed;
  const bool inObject = stack_.back().isObject;
  if (c == ',') {
    mode_ = inObject ? Mode::Key : Mode::Value;
    return Step::Consumed;
  }
  if ((c == '}' && inObject) || (c == ']' && !inObject)) {
    closeContainer();
    return Step::Consumed;
  }
  fail(WireErrorKind::UnexpectedByte,
       describeByte(c) + (inObject ? " where ',' or '}' was expected" : " where ',' or ']' was expected"));
  return Step::Consumed;
}

MessageReader::Step MessageReader::stepString(std::uint8_t c) {
  if (c == '"') {
    if (textIsKey_) {
      Frame& frame = stack_.back();
      // Only the first key of the top-level object marks an error message.
      if (stack_.size() == 1 && frame.members == 0 && equalsAscii(text_, "error")) {
        errorMessage_ = true;
      }
      frame.key = std::move(text_);
      text_.clear();
      mode_ = Mode::Colon;
    } else {
      attach(JsonValue(std::move(text_)));
      text_.clear();
    }
    return Step::Consumed;
  }
  if (c == '\\') {
    mode_ = Mode::StringEscape;
    return Step::Consumed;
  }
  // No multibyte decoding: byte 0xE9 becomes U+00E9.
  appendUnit(static_cast<char16_t>(c));  // Latin-1: the byte is the character code
  return Step::Consumed;
}

// An unknown escape spoils the message but the string goes on, so the message still ends in the
// right place.
MessageReader::Step MessageReader::stepEscape(std::uint8_t c) {
  mode_ = Mode::String;
  switch (c) {
    case '"': appendUnit(u'"'); break;
    case '\\': appendUnit(u'\\'); break;
    case '/': appendUnit(u'/'); break;
    case 'b': appendUnit(u'\b'); break;
    case 'f': appendUnit(u'\f'); break;
    case 'n': appendUnit(u'\n'); break;
    case 'r': appendUnit(u'\r'); break;
    case 't': appendUnit(u'\t'); break;
    case 'u':
      unicodeDigits_ = 0;
      unicodeValue_ = 0;
      mode_ = Mode::StringUnicode;
      break;
    default: spoil(WireErrorKind::BadEscape, "unknown escape \\" + describeByte(c));
  }
  return Step::Consumed;
}

MessageReader::Step MessageReader::stepUnicode(std::uint8_t c) {
  const int digit = hexValue(c);
  if (digit < 0) {
    spoil(WireErrorKind::BadEscape, "\\u escape with " + describeByte(c) + " among its four hex digits");
    mode_ = Mode::String;
    return Step::Retry;  // the byte may well be the closing quote
  }
  unicodeValue_ = static_cast<char16_t>((unicodeValue_ << 4) | digit);
  if (++unicodeDigits_ == 4) {
    appendUnit(unicodeValue_);
    mode_ = Mode::String;
  }
  return Step::Consumed;
}

MessageReader::Step MessageReader::stepNumber(std::uint8_t c) {
  if (isNumberChar(c)) {
    // Past the limit the message is spoiled, but the extra characters are still consumed so the
    // number ends where it should.
    if (token_.size() < limits_.maxNumberChars) {
      token_.push_back(static_cast<char>(c));
    } else {
      spoil(WireErrorKind::NumberTooLong, "a number longer than " + std::to_string(limits_.maxNumberChars) +
                                              " characters");
    }
    return Step::Consumed;
  }
  attach(JsonValue(JsonNumber{std::move(token_)}));
  token_.clear();
  return Step::Retry;
}

// A word outside true, false and null, such as True or nul, spoils the message. Null is still
// attached so the frame's member count and mode stay consistent.
MessageReader::Step MessageReader::stepWord(std::uint8_t c) {
  if (isLetter(c) || isDigit(c) || c == '_') {
    if (token_.size() <= kMaxWordChars) token_.push_back(static_cast<char>(c));
    return Step::Consumed;
  }
  if (token_ == "true") {
    attach(JsonValue(true));
  } else if (token_ == "false") {
    attach(JsonValue(false));
  } else if (token_ == "null") {
    attach(JsonValue(nullptr));
  } else {
    spoil(WireErrorKind::BadLiteral, "unknown word '" + token_.substr(0, kMaxWordChars) + "'");
    attach(JsonValue(nullptr));
  }
  token_.clear();
  return Step::Retry;
}

MessageReader::Step MessageReader::stepBlock(std::uint8_t c) {
  switch (mode_) {
    case Mode::BlockLengthStart:
      if (isSpace(c)) return Step::Consumed;
      if (isDigit(c) || c == '-' || c == '+') {
        token_.assign(1, static_cast<char>(c));
        mode_ = Mode::BlockLength;
        return Step::Consumed;
      }
      fail(WireErrorKind::UnexpectedByte, describeByte(c) + " where the length of a data array was expected");
      return Step::Consumed;
    case Mode::BlockLength: {
      // For "[-123     ,", the space ends the token "-123" and is retried in BlockAfterLength,
      // where it marks the block padded.
      if (isNumberChar(c)) {
        if (token_.size() >= kMaxLengthChars) {
          fail(WireErrorKind::BadNumber, "a data array length of more than " + std::to_string(kMaxLengthChars) +
                                             " characters");
          return Step::Consumed;
        }
        token_.push_back(static_cast<char>(c));
        return Step::Consumed;
      }
      const auto length = JsonNumber{token_}.toInt64();
      // This is fatal rather than spoiled because, without a length, the end of the raw bytes
      // cannot be found.
      if (!length) {
        fail(WireErrorKind::BadNumber, "data array length '" + token_ + "' is not an integer");
        return Step::Consumed;
      }
      block_.length = *length;
      mode_ = Mode::BlockAfterLength;
      return Step::Retry;
    }
    case Mode::BlockAfterLength: {
      // Only a plain space marks the padded form; tabs and line breaks are skipped without it.
      if (c == ' ') {
        block_.padded = true;
        return Step::Consumed;
      }
      if (isSpace(c)) return Step::Consumed;
      if (c == ']') {
        attach(JsonValue(std::move(block_)));
        return Step::Consumed;
      }
      if (c != ',') {
        fail(WireErrorKind::UnexpectedByte, describeByte(c) + " after the length of a data array");
        return Step::Consumed;
      }
      block_.hasBytes = true;
      // The sign matters only to the consumer; -123 means 123 raw bytes. Subtracting from zero in
      // uint64 also covers the int64 minimum.
      const std::uint64_t magnitude = block_.length < 0 ? 0 - static_cast<std::uint64_t>(block_.length)
                                                        : static_cast<std::uint64_t>(block_.length);
      // The comma itself is not counted yet.
      if (magnitude > limits_.maxMessageBytes || messageBytes_ + 1 + magnitude > limits_.maxMessageBytes) {
        fail(WireErrorKind::MessageTooLarge, "a data array announcing " + std::to_string(magnitude) +
                                                 " bytes, over the message limit of " +
                                                 std::to_string(limits_.maxMessageBytes));
        return Step::Consumed;
      }
      // Bytes of an already spoiled message are read but not kept.
      blockStored_ = !spoiled_;
      // An oversized block spoils only this message. Its bytes are still consumed, so the reader
      // stays aligned with the stream.
      if (magnitude > limits_.maxBlockBytes) {
        spoil(WireErrorKind::BlockTooLarge, "a data array of " + std::to_string(magnitude) + " bytes, over the limit of " +
                                                std::to_string(limits_.maxBlockBytes));
        blockStored_ = false;
      }
      // Memory grows with the bytes that actually arrive, not with what the length announces.
      if (blockStored_) block_.bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(magnitude, 1u << 16)));
      blockRemaining_ = magnitude;
      // A zero length has no bytes, so the reader goes straight to waiting for ']'.
      mode_ = magnitude == 0 ? Mode::BlockEnd : Mode::BlockBytes;
      return Step::Consumed;
    }
    case Mode::BlockEnd:
      if (isSpace(c)) return Step::Consumed;
      if (c == ']') {
        attach(JsonValue(std::move(block_)));
        return Step::Consumed;
      }
      fail(WireErrorKind::UnexpectedByte, describeByte(c) + " where the data array should end");
      return Step::Consumed;
    default: return Step::Consumed;
  }
}

// Copies as much as has arrived, up to what remains. For example, with 10 remaining and 4
// available, 4 are taken and the mode stays BlockBytes for 6 more.
void MessageReader::consumeBlockBytes() {
  const std::size_t available = input_.size() - position_;
  const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(blockRemaining_, available));
  if (blockStored_) {
    const auto first = input_.begin() + static_cast<std::ptrdiff_t>(position_);
    block_.bytes.insert(block_.bytes.end(), first, first + static_cast<std::ptrdiff_t>(count));
  }
  position_ += count;
  // Skipped bytes count toward the message size too.
  messageBytes_ += count;
  blockRemaining_ -= count;
  if (blockRemaining_ == 0) mode_ = Mode::BlockEnd;
}

// The key names must match exactly, in case too, and only inside an object.
bool MessageReader::blockKeyPending() const {
  const Frame& frame = stack_.back();
  return frame.isObject &&
         (equalsAscii(frame.key, "data") || equalsAscii(frame.key, "metadata") || equalsAscii(frame.key, "callback"));
}

void MessageReader::openContainer(bool isObject) {
  // Too deep is fatal: the frame is not pushed, so the nesting could not be tracked.
  if (stack_.size() >= limits_.maxDepth) {
    fail(WireErrorKind::NestingTooDeep, "nesting deeper than " + std::to_string(limits_.maxDepth));
    return;
  }
  if (++valueCount_ > limits_.maxValues) {
    spoil(WireErrorKind::TooManyValues, "more than " + std::to_string(limits_.maxValues) + " values in one message");
  }
  Frame frame;
  frame.isObject = isObject;
  frame.container = isObject ? JsonValue(JsonObject{}) : JsonValue(JsonArray{});
  stack_.push_back(std::move(frame));
  mode_ = isObject ? Mode::KeyOrObjectEnd : Mode::ValueOrArrayEnd;
}

// Popping the last frame means the top-level object has closed, which ends the message.
void MessageReader::closeContainer() {
  JsonValue done = std::move(stack_.back().container);
  stack_.pop_back();
  if (stack_.empty()) {
    finishMessage(std::move(done));
    return;
  }
  --valueCount_;  // counted when opened; attach counts it again
  attach(std::move(done));
}

void MessageReader::attach(JsonValue value) {
  mode_ = Mode::CommaOrEnd;
  // Spoiled values are dropped, but members are still counted and modes updated, so the structure
  // is followed to the end.
  if (++valueCount_ > limits_.maxValues) {
    spoil(WireErrorKind::TooManyValues, "more than " + std::to_string(limits_.maxValues) + " values in one message");
  }
  Frame& frame = stack_.back();
  ++frame.members;
  if (!spoiled_) {
    if (frame.isObject) {
      frame.container.object()->push_back(JsonMember{std::move(frame.key), std::move(value)});
    } else {
      frame.container.array()->push_back(std::move(value));
    }
  }
  // The key is cleared even when the member was dropped, so the next member starts with an empty
  // key.
  frame.key.clear();
  if (errorMessage_ && stack_.size() == 1) {
    // The error object is never closed: its first member is the whole message.
    JsonValue done = std::move(frame.container);
    stack_.pop_back();
    finishMessage(std::move(done));
  }
}

void MessageReader::appendUnit(char16_t unit) {
  // Past the limit the message is spoiled; the rest of the string is read and dropped.
  if (text_.size() < limits_.maxStringUnits) {
    text_.push_back(unit);
  } else {
    spoil(WireErrorKind::StringTooLong, "a string longer than " + std::to_string(limits_.maxStringUnits) +
                                            " characters");
  }
}

void MessageReader::spoil(WireErrorKind kind, std::string detail) {
  // Only the first cause is kept; later problems in the same message add nothing.
  if (!spoiled_) {
    spoiled_ = WireError{kind, Recovery::SkipMessage, std::move(detail)};
    // Nothing more of this message is kept.
    for (Frame& frame : stack_) frame.container = JsonValue();
  }
}

// The error is kept for good: next() returns it on every call and feed() ignores further bytes.
void MessageReader::fail(WireErrorKind kind, std::string detail) {
  failed_ = WireError{kind, Recovery::CloseConnection, std::move(detail)};
  stack_.clear();
  text_.clear();
  token_.clear();
  block_ = RawBlock{};
  input_.clear();
  position_ = 0;
}

// A spoiled message is delivered as its error, so next() reports it in place of the value.
void MessageReader::finishMessage(JsonValue message) {
  if (spoiled_) {
    ready_ = std::move(*spoiled_);
  } else {
    ready_ = std::move(message);
  }
  // Set only after an error message, which may still be followed by its closing brace.
  strayBraceAllowed_ = errorMessage_;
  mode_ = Mode::BetweenMessages;
  spoiled_.reset();
  errorMessage_ = false;
}

// The parse stack is cleared here too, so no frames from an earlier message carry over.
void MessageReader::resetMessageState() {
  stack_.clear();
  messageBytes_ = 0;
  valueCount_ = 0;
  errorMessage_ = false;
  strayBraceAllowed_ = false;
  spoiled_.reset();
}

}  // namespace brevant::datasnap
