#pragma once
// Turns SQL text with ":name" parameter markers into the positional form Firebird takes ("?"), and lists
// the names in marker order (a name that occurs twice is listed twice).
//
// A marker is ":" followed by a name: a run of letters, digits, "_" and "$" (and any byte from 0x80 up, so
// that names in a national script stay whole), or a quoted name (:"my name", also with ' or `), which ends
// at the matching quote. Nothing but the markers changes in the text:
//  - string literals ('...'), quoted identifiers ("...") and `...` are copied as they are, markers
//    included; a doubled quote inside them is read as the end of one and the start of the next, which
//    comes to the same;
//  - "--" comments run to the next CR or LF, "/* */" comments to their close; both are copied as they
//    are, markers included, and the line break that ends a line comment is kept;
//  - "::" is an escaped colon and reaches the database as a single ":";
//  - a colon followed by anything else (blank, "=", ")", the end of the text) is copied as it is.

#include <string>
#include <string_view>
#include <vector>

namespace brevant::firebird {

struct ParsedSql {
  std::string sql;                 // the text with each marker replaced by "?"
  std::vector<std::string> names;  // one per marker, in order of appearance
};

ParsedSql parseSqlParams(std::string_view text);

}  // namespace brevant::firebird
