#include "datasnap/wire/json_writer.h"

#include <stdexcept>

#include "settings/text_encoding.h"

namespace brevant::datasnap {
namespace {

constexpr std::size_t kPaddedLengthWidth = 9;

void appendAscii(Bytes& out, std::string_view text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

// Runs before every key and value. A value right after its key writes no comma, and the first
// element of a container writes none but marks later ones to. At top level the stack is empty and
// nothing is written, so several messages in one buffer run together.
void JsonWriter::beforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!needsComma_.empty()) {
    if (needsComma_.back()) out_.push_back(',');
    needsComma_.back() = true;
  }
}

JsonWriter& JsonWriter::beginObject() {
  beforeValue();
  out_.push_back('{');
  needsComma_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endObject() {
  // Closes the innermost container whichever kind it is; only an empty stack or a key still
  // awaiting its value is rejected.
  if (needsComma_.empty() || afterKey_) throw std::logic_error("JsonWriter: endObject without an open object");
  needsComma_.pop_back();
  out_.push_back('}');
  return *this;
}

JsonWriter& JsonWriter::beginArray() {
  beforeValue();
  out_.push_back('[');
  needsComma_.push_back(false);
  return *this;
}

JsonWriter& JsonWriter::endArray() {
  if (needsComma_.empty() || afterKey_) throw std::logic_error("JsonWriter: endArray without an open array");
  needsComma_.pop_back();
  out_.push_back(']');
  return *this;
}

// The key is converted to UTF-16 first, so non-ASCII text is escaped or written as Latin-1 like
// any string.
JsonWriter& JsonWriter::key(std::string_view utf8) { return key(settings::utf8ToUtf16(utf8)); }

JsonWriter& JsonWriter::key(std::u16string_view text) {
  beforeValue();
  out_.push_back('"');
  appendEscaped(text);
  out_.push_back('"');
  out_.push_back(':');
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::string(std::string_view utf8) { return string(settings::utf8ToUtf16(utf8)); }

JsonWriter& JsonWriter::string(std::u16string_view text) {
  beforeValue();
  out_.push_back('"');
  appendEscaped(text);
  out_.push_back('"');
  return *this;
}

void JsonWriter::appendEscaped(std::u16string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char16_t c : text) {
    switch (c) {
      case u'"': appendAscii(out_, "\\\""); continue;
      case u'\\': appendAscii(out_, "\\\\"); continue;
      case u'\b': appendAscii(out_, "\\b"); continue;
      case u'\f': appendAscii(out_, "\\f"); continue;
      case u'\n': appendAscii(out_, "\\n"); continue;
      case u'\r': appendAscii(out_, "\\r"); continue;
      case u'\t': appendAscii(out_, "\\t"); continue;
      default: break;
    }
    if (c >= 0x20 && c <= 0xFF) {
      out_.push_back(static_cast<std::uint8_t>(c));
    } else {
      const unsigned unit = c;
      const char escape[] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                             kHex[unit & 0xF]};
      appendAscii(out_, std::string_view(escape, sizeof escape));
    }
  }
}

JsonWriter& JsonWriter::integer(std::int64_t n) {
  beforeValue();
  appendAscii(out_, std::to_string(n));
  return *this;
}

JsonWriter& JsonWriter::boolean(bool b) {
  beforeValue();
  appendAscii(out_, b ? "true" : "false");
  return *this;
}

JsonWriter& JsonWriter::null() {
  beforeValue();
  appendAscii(out_, "null");
  return *this;
}

JsonWriter& JsonWriter::number(std::string_view text) {
  beforeValue();
  appendAscii(out_, text);
  return *this;
}

std::string blockLengthText(std::int64_t length, bool padded) {
  // For example, length -123 padded is "-123" plus five spaces (nine characters), and 123456789
  // padded is those nine digits plus one space.
  std::string text = std::to_string(length);
  // A length that fills the field still keeps one space, or the padded form would not read back as padded.
  if (padded) text.append(text.size() < kPaddedLengthWidth ? kPaddedLengthWidth - text.size() : 1, ' ');
  return text;
}

JsonWriter& JsonWriter::block(const RawBlock& b) {
  beforeValue();
  out_.push_back('[');
  appendAscii(out_, blockLengthText(b.length, b.padded));
  // Without a bytes part only [N] is written, so a block parsed from [N] is written back the same
  // way.
  if (b.hasBytes) {
    out_.push_back(',');
    out_.insert(out_.end(), b.bytes.begin(), b.bytes.end());
  }
  out_.push_back(']');
  return *this;
}

// Always writes the comma and the bytes. The length is the caller's and is not compared with
// bytes.size().
JsonWriter& JsonWriter::block(std::int64_t length, std::span<const std::uint8_t> bytes, bool padded) {
  beforeValue();
  out_.push_back('[');
  appendAscii(out_, blockLengthText(length, padded));
  out_.push_back(',');
  out_.insert(out_.end(), bytes.begin(), bytes.end());
  out_.push_back(']');
  return *this;
}

// Object members are written in their stored order, duplicates included; nested values recurse
// through the same visitor.
JsonWriter& JsonWriter::value(const JsonValue& v) {
  struct Visitor {
    JsonWriter& w;
    void operator()(std::nullptr_t) const { w.null(); }
    void operator()(bool b) const { w.boolean(b); }
    void operator()(const JsonNumber& n) const { w.number(n.text); }
    void operator()(const std::u16string& s) const { w.string(std::u16string_view(s)); }
    void operator()(const JsonArray& a) const {
      w.beginArray();
      for (const JsonValue& e : a) w.value(e);
      w.endArray();
    }
    void operator()(const JsonObject& o) const {
      w.beginObject();
      for (const JsonMember& m : o) w.key(std::u16string_view(m.key)).value(m.value);
      w.endObject();
    }
    void operator()(const RawBlock& b) const { w.block(b); }
  };
  std::visit(Visitor{*this}, v.storage());
  return *this;
}

// Resets the comma stack and key flag along with handing out the buffer, so containers left open
// are simply abandoned and the next message starts at top level.
Bytes JsonWriter::take() {
  needsComma_.clear();
  afterKey_ = false;
  return std::move(out_);
}

// For example, {"error":"x","more":1} is written as {"error":"x" and {"error":5} as {"error":5}. A
// message that is not an object is written as it is.
Bytes encodeMessage(const JsonValue& message) {
  JsonWriter w;
  const std::u16string* first = message.firstKey();
  if (first && equalsAscii(*first, "error")) {
    // Only the first member, and no closing brace: the reader stops after it. A number or a word, though,
    // ends only where another byte follows, so then the brace stays.
    const JsonValue& value = message.object()->front().value;
    w.beginObject().key(u"error").value(value);
    if (!value.string() && !value.object() && !value.array() && !value.block()) w.endObject();
  } else {
    w.value(message);
  }
  return w.take();
}

}  // namespace brevant::datasnap
