/*
 * Reads ConnectionOptions from a parameter list. Plain entries are copied as they stand, and
 * entries with an alternative name go through firstOf. SQLDialect and IsolationLevel are validated
 * and raise ConfigurationError on unknown text. Booleans keep their default for any text other
 * than True or False.
 */
#include "firebird/connection_options.h"

#include <charconv>

#include "firebird/errors.h"
#include "settings/ascii_case.h"

namespace brevant::firebird {
namespace {

using settings::equalsIgnoringAsciiCase;

// The value of the first of the names that has an entry.
std::optional<std::string> firstOf(const settings::ConnectionParams& params, std::initializer_list<const char*> names) {
  // Names are tried in the order given, so the first listed name wins when both are present, as
  // RoleName does over Role.
  for (const char* name : names) {
    if (params.indexOfName(name)) return params.value(name);
  }
  return std::nullopt;
}

bool readBoolean(const settings::ConnectionParams& params, std::initializer_list<const char*> names, bool fallback) {
  const auto text = firstOf(params, names);
  if (!text) return fallback;
  if (equalsIgnoringAsciiCase(*text, "True")) return true;
  if (equalsIgnoringAsciiCase(*text, "False")) return false;
  return fallback;
}

// The whole text must be a single integer. from_chars accepts no leading blanks or plus sign, and
// the end check rejects trailing text, so "3" passes while " 3", "+3" and "3x" give nullopt.
std::optional<std::int64_t> readInteger(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

bool ConnectionOptions::unicodeCharSet() const {
  // The match is case-blind against this fixed list, so "utf8" and "unicode_fss" count; any other
  // name, including NONE, means text is not treated as Unicode.
  for (const char* name : {"UTF8", "UTF-8", "UTF_8", "UNICODE_FSS", "UTF_FSS", "SQL_TEXT"}) {
    if (equalsIgnoringAsciiCase(charSet, name)) return true;
  }
  return false;
}

ConnectionOptions readConnectionOptions(const settings::ConnectionParams& params) {
  ConnectionOptions options;
  options.database = params.value("Database");
  options.userName = params.value("User_Name");
  options.password = params.value("Password");
  options.role = firstOf(params, {"RoleName", "Role"}).value_or("");
  options.charSet = params.value("ServerCharSet");

  // An absent or empty SQLDialect keeps the default 3. Dialect 2 is accepted here too, but
  // quoteChar gives it no quote character.
  if (const auto text = firstOf(params, {"SQLDialect"}); text && !text->empty()) {
    const auto dialect = readInteger(*text);
    if (!dialect || *dialect < 1 || *dialect > 3) throw ConfigurationError("Invalid SQLDialect: '" + *text + "'");
    options.dialect = static_cast<int>(*dialect);
  }

  if (const auto text = firstOf(params, {"IsolationLevel"}); text && !text->empty()) {
    // DirtyRead is accepted as a synonym and gives the same read committed isolation.
    if (equalsIgnoringAsciiCase(*text, "ReadCommitted") || equalsIgnoringAsciiCase(*text, "DirtyRead")) {
      options.isolation = IsolationLevel::ReadCommitted;
    } else if (equalsIgnoringAsciiCase(*text, "RepeatableRead")) {
      options.isolation = IsolationLevel::RepeatableRead;
    } else {
      throw ConfigurationError("Invalid IsolationLevel: '" + *text + "'");
    }
  }

  // Each boolean falls back to its default on any other text, so "yes" for WaitOnLocks still means
  // true.
  options.waitOnLocks = readBoolean(params, {"WaitOnLocks"}, true);
  options.commitRetain = readBoolean(params, {"CommitRetain"}, false);
  options.trimChar = readBoolean(params, {"Trim Char", "TrimChar"}, false);

  return options;
}

}  // namespace brevant::firebird
