/*
 * Splits packet text into tags on demand: Scanner keeps a position into a view of the caller's
 * text, and each Tag's name and attribute values are views into that same text, so the text must
 * outlive them. Blanks between tags, processing instructions and comments are skipped. A byte
 * order mark or an XML declaration naming UTF-8 switches encoding from Ansi to Utf8, which callers
 * read to decode later values. Every error throws DataPacketError with the current byte offset.
 */
#include "datapacket/xml_scanner.h"

#include "datapacket/data_packet_error.h"

namespace brevant::datapacket::xml {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool nameChar(char c) { return !blank(c) && c != '=' && c != '>' && c != '<' && c != '"' && c != '\''; }

}  // namespace

// Linear, case-sensitive search; with duplicate attributes the first one is returned.
const std::string_view* Tag::find(std::string_view attribute) const {
  for (const auto& [n, v] : attributes) {
    if (n == attribute) return &v;
  }
  return nullptr;
}

Scanner::Scanner(std::string_view text) : text_(text) {
  // The mark is removed from the view, so reported offsets count from after it.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
    encoding_ = DocumentEncoding::Utf8;
    text_.remove_prefix(3);
  }
}

void Scanner::fail(const std::string& what) const {
  throw DataPacketError("XML packet, offset " + std::to_string(pos_) + ": " + what);
}

std::optional<Tag> Scanner::next() {
  for (;;) {
    skipBlank();
    if (pos_ >= text_.size()) return std::nullopt;
    if (text_[pos_] != '<') fail("text outside of tags");
    if (text_.substr(pos_, 2) == "<?") {
      const std::size_t end = text_.find("?>", pos_);
      if (end == std::string_view::npos) fail("unterminated processing instruction");
      const std::string_view pi = text_.substr(pos_, end - pos_);
      // Looks for "UTF-8" or "utf-8" anywhere after "encoding" in the declaration; any other
      // encoding keeps the default.
      if (pi.substr(0, 5) == "<?xml") {
        const std::size_t at = pi.find("encoding");
        if (at != std::string_view::npos && pi.find("UTF-8", at) != std::string_view::npos) {
          encoding_ = DocumentEncoding::Utf8;
        }
        if (at != std::string_view::npos && pi.find("utf-8", at) != std::string_view::npos) {
          encoding_ = DocumentEncoding::Utf8;
        }
      }
      pos_ = end + 2;
      continue;
    }
    if (text_.substr(pos_, 4) == "<!--") {
      const std::size_t end = text_.find("-->", pos_);
      if (end == std::string_view::npos) fail("unterminated comment");
      pos_ = end + 3;
      continue;
    }
    return readTag();
  }
}

void Scanner::skipBlank() {
  while (pos_ < text_.size() && blank(text_[pos_])) ++pos_;
}

std::string_view Scanner::readName() {
  const std::size_t start = pos_;
  // A '/' belongs to the name unless it closes the tag: column names such as "State/Prov" appear as they are.
  while (pos_ < text_.size() && nameChar(text_[pos_]) && text_.substr(pos_, 2) != "/>") ++pos_;
  if (pos_ == start) fail("name expected");
  return text_.substr(start, pos_ - start);
}

Tag Scanner::readTag() {
  Tag tag;
  ++pos_;  // '<'
  if (pos_ < text_.size() && text_[pos_] == '/') {
    tag.kind = Tag::Kind::End;
    ++pos_;
  }
  tag.name = readName();
  for (;;) {
    skipBlank();
    if (pos_ >= text_.size()) fail("unterminated tag");
    const char c = text_[pos_];
    if (c == '>') {
      ++pos_;
      return tag;
    }
    // "/>" only closes a start tag; in an end tag it is rejected as an attribute.
    if (c == '/' && tag.kind == Tag::Kind::Start && text_.substr(pos_, 2) == "/>") {
      tag.kind = Tag::Kind::Empty;
      pos_ += 2;
      return tag;
    }
    if (tag.kind == Tag::Kind::End) fail("attributes in an end tag");
    const std::string_view name = readName();
    skipBlank();
    if (pos_ >= text_.size() || text_[pos_] != '=') fail("'=' expected after attribute " + std::string(name));
    ++pos_;
    skipBlank();
    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) fail("quoted attribute value expected");
    const char quote = text_[pos_++];
    // Values run to the next matching quote, so `a='x"y'` is accepted, and entities are left
    // undecoded.
    const std::size_t end = text_.find(quote, pos_);
    if (end == std::string_view::npos) fail("unterminated attribute value");
    tag.attributes.emplace_back(name, text_.substr(pos_, end - pos_));
    pos_ = end + 1;
  }
}

}  // namespace brevant::datapacket::xml
