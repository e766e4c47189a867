#pragma once
// Splits the text of an XML data packet into tags with their raw attribute values. Only what that dialect
// uses: elements with attributes, the XML declaration, processing instructions and comments; text between
// tags must be blank.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "datapacket/xml_text.h"

namespace brevant::datapacket::xml {

struct Tag {
  enum class Kind { Start, End, Empty } kind = Kind::Start;
  std::string_view name;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;  // raw (still escaped) values

  const std::string_view* find(std::string_view attribute) const;
};

class Scanner {
 public:
  explicit Scanner(std::string_view text);

  DocumentEncoding encoding() const { return encoding_; }
  [[noreturn]] void fail(const std::string& what) const;
  // Next tag, skipping the declaration, processing instructions and comments; nullopt at the end. Throws
  // DataPacketError on anything that is not well-formed.
  std::optional<Tag> next();

 private:
  void skipBlank();
  std::string_view readName();
  Tag readTag();

  std::string_view text_;
  std::size_t pos_ = 0;
  DocumentEncoding encoding_ = DocumentEncoding::Ansi;
};

}  // namespace brevant::datapacket::xml
