#pragma once
// The table of published methods, built once when the server starts and only read afterwards. Methods are
// found by "Class.Method" with letter case ignored; a text that names no method as it stands is tried once
// more with the name its leading SQL tokens spell (command_text.h).

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datasnap/server/server_class.h"

namespace brevant::datasnap::server {

struct PublishedMethod {
  std::shared_ptr<const ServerClass> serverClass;
  std::size_t index = 0;         // in serverClass->methods()
  MethodDescription description;
  std::u16string alias;          // "Class.Method" as published
};

class PublishedMethods {
 public:
  // Publishes every method of the class. A later class with the same name replaces nothing: the first wins.
  void publish(const std::shared_ptr<const ServerClass>& serverClass);

  const PublishedMethod* find(std::u16string_view commandText) const;
  // The classes in the order they were published.
  const std::vector<std::shared_ptr<const ServerClass>>& classes() const { return classes_; }
  // All methods, in publishing order.
  std::vector<const PublishedMethod*> methods() const;

 private:
  const PublishedMethod* findExactly(std::u16string_view alias) const;

  std::vector<std::shared_ptr<const ServerClass>> classes_;
  std::vector<std::unique_ptr<PublishedMethod>> ordered_;
  std::map<std::u16string, const PublishedMethod*> byKey_;  // upper-cased alias
};

// A-Z folded to upper case, everything else as it is.
std::u16string upperAscii(std::u16string_view text);

}  // namespace brevant::datasnap::server
