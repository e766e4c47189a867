/*
 * Converts client parameter lists to and from nested variant arrays. Packing builds one
 * seven-element variant vector per parameter and wraps them in an outer variant vector. Unpacking
 * walks the same shape, checks each element's type and fills a ClientParam. It fails on the first
 * bad entry with a MalformedVariant skip-message error, so no partial list is returned.
 */
#include "datasnap/wire/client_params.h"

namespace brevant::datasnap {
namespace {

constexpr std::int32_t kEntryElements = 7;

VariantArray variantVector(std::vector<Variant> elements) {
  VariantArray a;
  a.elementType = VarType::Variant;
  // A vector of n elements gets the single bound 0..n-1, e.g. 0..6 for a parameter entry.
  a.bounds = {ArrayBound{0, static_cast<std::int32_t>(elements.size()) - 1}};
  a.elements = std::move(elements);
  return a;
}

WireError paramsError(std::string detail) { return skipMessageError(WireErrorKind::MalformedVariant, std::move(detail)); }

bool isIntegral(const Variant& v) {
  switch (v.type()) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    // An array of an integer type is not an integer.
    case VarType::Int64: return !v.isArray();
    default: return false;
  }
}

const std::vector<Variant>* elementsOf(const Variant& v) {
  // Only one-dimensional arrays whose elements are variants are accepted; anything else gives
  // null, which callers report as a malformed list.
  if (!v.isArray() || v.type() != VarType::Variant || v.asArray().bounds.size() != 1) return nullptr;
  return &v.asArray().elements;
}

}  // namespace

Variant packClientParams(std::span<const ClientParam> params) {
  // Returning Null for an empty list matches unpackClientParams, which reads Null and Unassigned
  // as no parameters.
  if (params.empty()) return Variant::null();
  std::vector<Variant> entries;
  entries.reserve(params.size());
  for (const ClientParam& p : params) {
    entries.push_back(Variant::array(variantVector({Variant::oleStr(p.name), p.value, Variant::integer(p.dataType),
                                                    Variant::integer(p.paramType), Variant::integer(p.size),
                                                    Variant::integer(p.precision), Variant::integer(p.numericScale)})));
  }
  return Variant::array(variantVector(std::move(entries)));
}

Expected<std::vector<ClientParam>> unpackClientParams(const Variant& packed) {
  std::vector<ClientParam> params;
  if (packed.isNull() || packed.isEmpty()) return params;
  const auto* entries = elementsOf(packed);
  if (!entries) return paramsError("a parameter list that is not an array of variants");
  for (std::size_t i = 0; i < entries->size(); ++i) {
    const auto* fields = elementsOf((*entries)[i]);
    // An entry needs at least a name and a value; the numeric elements are optional.
    if (!fields || fields->size() < 2) return paramsError("parameter " + std::to_string(i) + " is not an array");
    const Variant& name = (*fields)[0];
    if (name.isArray() || name.type() != VarType::OleStr) {
      return paramsError("parameter " + std::to_string(i) + " has no name");
    }
    ClientParam p;
    p.name = name.asString();
    p.value = (*fields)[1];
    // Element k fills numbers[k - 2], so element 2 is DataType and element 6 is NumericScale.
    // Elements past the seventh are ignored, and missing ones keep ClientParam's defaults.
    std::int32_t* numbers[] = {&p.dataType, &p.paramType, &p.size, &p.precision, &p.numericScale};
    for (std::size_t k = 2; k < fields->size() && k < kEntryElements; ++k) {
      const Variant& n = (*fields)[k];
      if (!isIntegral(n)) {
        return paramsError("parameter " + std::to_string(i) + " element " + std::to_string(k) + " is not an integer");
      }
      *numbers[k - 2] = static_cast<std::int32_t>(n.asInteger());
    }
    params.push_back(std::move(p));
  }
  return params;
}

}  // namespace brevant::datasnap
