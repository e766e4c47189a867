#pragma once
// The parameter list a database connection carries: ordered "name=value" lines whose names compare without
// regard to letter case.
//  - setValue with a non-empty value rewrites the first line of that name in place, spelled as the caller
//    spells the name, or appends a line when none matches;
//  - setValue with an empty value deletes the first line of that name, if there is one.
// A line without "=" has no name and is never matched.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brevant::settings {

class ConnectionParams {
 public:
  ConnectionParams() = default;
  ConnectionParams(std::initializer_list<std::string> lines) : lines_(lines) {}

  const std::vector<std::string>& lines() const { return lines_; }
  void addLine(std::string line) { lines_.push_back(std::move(line)); }

  // Index of the first line with that name.
  std::optional<std::size_t> indexOfName(std::string_view name) const;
  // The value of the first line with that name; "" when there is none.
  std::string value(std::string_view name) const;
  void setValue(std::string_view name, std::string_view value);

  friend bool operator==(const ConnectionParams&, const ConnectionParams&) = default;

 private:
  std::vector<std::string> lines_;
};

}  // namespace brevant::settings
