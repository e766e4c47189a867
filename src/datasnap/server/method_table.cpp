/*
 * Builds and searches the published-method table: publish gives each method of a class a heap
 * entry in ordered_ and an upper-cased alias key in byKey_, and lookups fold their text the same
 * way before searching.
 */
#include "datasnap/server/method_table.h"

#include "datasnap/server/command_text.h"

namespace brevant::datasnap::server {

std::u16string upperAscii(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // Only a-z fold, so "Ds.echo" and "DS.ECHO" share a key while non-ASCII letters must match
    // exactly.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return out;
}

void PublishedMethods::publish(const std::shared_ptr<const ServerClass>& serverClass) {
  classes_.push_back(serverClass);
  const std::u16string className = serverClass->name();
  const std::vector<MethodDescription> descriptions = serverClass->methods();
  for (std::size_t i = 0; i < descriptions.size(); ++i) {
    auto method = std::make_unique<PublishedMethod>();
    method->serverClass = serverClass;
    method->index = i;
    method->description = descriptions[i];
    method->alias = className + u"." + descriptions[i].name;
    // emplace keeps an existing key, so a later method with the same alias stays in ordered_ and
    // methods() but find never returns it; the map points at heap entries, which stay put when
    // ordered_ grows.
    byKey_.emplace(upperAscii(method->alias), method.get());
    ordered_.push_back(std::move(method));
  }
}

const PublishedMethod* PublishedMethods::findExactly(std::u16string_view alias) const {
  const auto it = byKey_.find(upperAscii(alias));
  return it == byKey_.end() ? nullptr : it->second;
}

const PublishedMethod* PublishedMethods::find(std::u16string_view commandText) const {
  if (const PublishedMethod* method = findExactly(commandText)) return method;
  const std::u16string name = nameFromCommandText(commandText);
  // An empty derived name means no method.
  return name.empty() ? nullptr : findExactly(name);
}

std::vector<const PublishedMethod*> PublishedMethods::methods() const {
  std::vector<const PublishedMethod*> out;
  out.reserve(ordered_.size());
  for (const auto& method : ordered_) out.push_back(method.get());
  return out;
}

}  // namespace brevant::datasnap::server
