/*
 * Converts dataset parameter values, held as variants, to the values the database binds and back
 * again. databaseValue picks a helper by the parameter's field type (text, integer, decimal, real,
 * timestamp, boolean or bytes). Each helper accepts certain variant types and raises a cast error
 * for the rest, or a convert error when text does not parse. typedParams gives untyped parameters
 * a field type before that. sameParams decides whether a received list changes anything, and
 * variantValue carries values the database returns back as variants.
 */
#include "providers/param_values.h"

#include <charconv>
#include <cmath>
#include <optional>

#include "providers/ansi_text.h"
#include "providers/date_text.h"
#include "providers/provider_errors.h"
#include "settings/text_encoding.h"

namespace brevant::providers {
namespace {

using datasnap::VarType;

// Used with a factor of 10 in variantValue, so Time fractions are divided by 864,000,000 and count
// tenths of a millisecond: 432,000,000 fractions give 0.5, which is noon.
constexpr double kMillisecondsPerDay = 86'400'000.0;

// These are the variant types read through asInteger. Boolean and Error are counted as integral,
// so integerOf and bcdOf take them as whole numbers.
bool isIntegral(VarType type) {
  switch (type) {
    case VarType::SmallInt:
    case VarType::Integer:
    case VarType::ShortInt:
    case VarType::Byte:
    case VarType::Word:
    case VarType::LongWord:
    case VarType::Int64:
    case VarType::Boolean:
    case VarType::Error: return true;
    default: return false;
  }
}

// Date counts as real: like Single and Double, its value is read with asDouble.
bool isReal(VarType type) { return type == VarType::Single || type == VarType::Double || type == VarType::Date; }

// Names the source type in the cast error. Any integral type not listed is reported as Integer,
// and every other unlisted type as Array.
std::string typeNameOf(const Variant& value) {
  switch (value.type()) {
    case VarType::OleStr: return "UnicodeString";
    case VarType::Date: return "Date";
    case VarType::Double: return "Double";
    case VarType::Single: return "Single";
    case VarType::Currency: return "Currency";
    case VarType::Boolean: return "Boolean";
    case VarType::Int64: return "Int64";
    default: return isIntegral(value.type()) ? "Integer" : "Array";
  }
}

// Always throws, so the helpers below can end with it instead of a return.
[[noreturn]] void cannotConvert(const Variant& value, const char* target) {
  throw ProviderError("EVariantTypeCastError", kServiceErrorCode,
                      "Could not convert variant of type (" + typeNameOf(value) + ") into type (" + target + ")");
}

std::string utf8Of(const Variant& value) { return settings::utf16ToUtf8(value.asString()); }

// The value as text, for text parameters given numbers and the like.
std::u16string textOf(const Variant& value) {
  // Arrays are refused before the type is looked at, whatever their element type.
  if (value.isArray()) cannotConvert(value, "String");
  switch (value.type()) {
    case VarType::OleStr: return value.asString();
    case VarType::Boolean: return value.asInteger() != 0 ? u"True" : u"False";
    // Currency holds an integer scaled by 10^4, so 12345 stands for 1.2345. It is formatted
    // exactly through Bcd rather than through a double.
    case VarType::Currency: {
      const auto bcd = firebird::Bcd::fromScaledInteger(value.asInteger(), 4);
      return settings::utf8ToUtf16(bcd.toString());
    }
    default: break;
  }
  if (isIntegral(value.type())) return settings::utf8ToUtf16(std::to_string(value.asInteger()));
  // to_chars writes the shortest form that reads back as the same double; the 64-byte buffer holds
  // any double in that form.
  if (isReal(value.type())) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asDouble());
    return settings::utf8ToUtf16(std::string(buffer, result.ptr));
  }
  cannotConvert(value, "String");
}

// Reals and Currency round to the nearest whole number, with halves away from zero: Currency 15000
// (1.5) gives 2 and -15000 gives -2. Text must be a whole decimal integer with nothing after it,
// so "1.0" or "12 " raise a convert error.
std::int64_t integerOf(const Variant& value) {
  if (value.isArray()) cannotConvert(value, "Integer");
  if (isIntegral(value.type())) return value.asInteger();
  if (value.type() == VarType::Currency) return std::llround(static_cast<double>(value.asInteger()) / 10000.0);
  if (isReal(value.type())) {
    const double x = value.asDouble();
    // Refuses NaN, infinities and magnitudes above 9.2e18, so that the rounded result fits in
    // std::int64_t.
    if (!std::isfinite(x) || std::fabs(x) > 9.2e18) cannotConvert(value, "Integer");
    return std::llround(x);
  }
  if (value.type() == VarType::OleStr) {
    const std::string text = utf8Of(value);
    std::int64_t number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
      raiseConvertError("'" + text + "' is not a valid integer value");
    }
    return number;
  }
  cannotConvert(value, "Integer");
}

// Decimal text with "." or "," as the decimal separator.
std::optional<firebird::Bcd> decimalText(std::string text) {
  // Only commas are rewritten. A text holding both ',' and '.' ends up with two points, and
  // Bcd::parse accepts or refuses it as it is.
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  return firebird::Bcd::parse(text);
}

// Currency and integers become exact decimals at scale 4 and 0. Reals are first written in fixed
// notation (1e20 becomes 100000000000000000000), so the parser never sees an exponent. A failed
// parse raises a convert error quoting the text before the comma rewrite.
firebird::Bcd bcdOf(const Variant& value) {
  if (value.isArray()) cannotConvert(value, "FMTBcd");
  if (value.type() == VarType::Currency) return firebird::Bcd::fromScaledInteger(value.asInteger(), 4);
  if (isIntegral(value.type())) return firebird::Bcd::fromScaledInteger(value.asInteger(), 0);
  std::string text;
  if (isReal(value.type())) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.asDouble(), std::chars_format::fixed);
    text.assign(buffer, result.ptr);
  } else if (value.type() == VarType::OleStr) {
    text = utf8Of(value);
  } else {
    cannotConvert(value, "FMTBcd");
  }
  if (auto bcd = decimalText(text)) return *bcd;
  raiseConvertError("'" + text + "' is not a valid BCD value");
}

double realOf(const Variant& value) {
  // Text may use ',' as its decimal separator, since it is rewritten to '.' before from_chars. The
  // error message quotes the value as sent, not the rewritten text.
  if (value.isArray()) cannotConvert(value, "Double");
  if (isReal(value.type())) return value.asDouble();
  if (value.type() == VarType::Currency) return static_cast<double>(value.asInteger()) / 10000.0;
  if (isIntegral(value.type())) return static_cast<double>(value.asInteger());
  if (value.type() == VarType::OleStr) {
    std::string text = utf8Of(value);
    for (char& c : text) {
      if (c == ',') c = '.';
    }
    double number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || text.empty()) {
      raiseConvertError("'" + utf8Of(value) + "' is not a valid floating point value");
    }
    return number;
  }
  cannotConvert(value, "Double");
}

// Text goes to parseDateTimeText. Integral and real numbers are taken as OLE dates, with
// non-finite values and magnitudes above 3.0e6 refused first. Currency is neither real nor
// integral, so it fails with a cast error.
firebird::TimeStamp timeStampOf(const Variant& value) {
  if (value.isArray()) cannotConvert(value, "Date");
  if (value.type() == VarType::OleStr) {
    const std::string text = utf8Of(value);
    if (const auto stamp = parseDateTimeText(text)) return *stamp;
    raiseConvertError("'" + text + "' is not a valid date and time");
  }
  if (!isReal(value.type()) && !isIntegral(value.type())) cannotConvert(value, "Date");
  const double ole = isReal(value.type()) ? value.asDouble() : static_cast<double>(value.asInteger());
  if (!std::isfinite(ole) || std::fabs(ole) > 3.0e6) cannotConvert(value, "Date");
  return timeStampFromOleDate(ole);
}

bool booleanOf(const Variant& value) {
  // Only these six spellings count as boolean text, so "1" raises a convert error. Other types go
  // through integerOf, so the Double 0.4 rounds to 0 and gives false, while 0.6 gives true.
  if (value.type() == VarType::OleStr && !value.isArray()) {
    const std::string text = utf8Of(value);
    if (text == "True" || text == "true" || text == "TRUE") return true;
    if (text == "False" || text == "false" || text == "FALSE") return false;
    raiseConvertError("'" + text + "' is not a valid boolean value");
  }
  return integerOf(value) != 0;
}

// Byte arrays pass through unchanged. Any other value is made into text by textOf and encoded like
// a text parameter: UTF-8 on a Unicode connection, ANSI otherwise.
std::string bytesOf(const Variant& value, bool unicodeConnection) {
  if (value.isByteArray()) {
    const auto& packed = value.asArray().packed;
    return std::string(packed.begin(), packed.end());
  }
  const std::u16string text = textOf(value);
  return unicodeConnection ? settings::utf16ToUtf8(text) : utf16ToAnsi(text);
}

// The field type a value implies when it is assigned to an untyped parameter.
FieldType impliedType(const Variant& value) {
  // Byte arrays are recognised first and imply Blob; every other array implies no field type.
  if (value.isByteArray()) return FieldType::Blob;
  if (value.isArray()) return FieldType::Unknown;
  switch (value.type()) {
    case VarType::SmallInt:
    case VarType::ShortInt:
    case VarType::Byte: return FieldType::Smallint;
    case VarType::Integer:
    case VarType::Word: return FieldType::Integer;
    case VarType::LongWord: return FieldType::LongWord;
    case VarType::Int64: return FieldType::Largeint;
    case VarType::Single: return FieldType::Single;
    case VarType::Double: return FieldType::Float;
    case VarType::Currency: return FieldType::Currency;
    case VarType::Date: return FieldType::DateTime;
    // Any string variant implies WideString, so databaseValue later sends it through its text
    // branch.
    case VarType::OleStr: return FieldType::WideString;
    case VarType::Boolean: return FieldType::Boolean;
    default: return FieldType::Unknown;
  }
}

}  // namespace

std::vector<ClientParam> typedParams(std::vector<ClientParam> params) {
  for (ClientParam& param : params) {
    // Only parameters with field type 0 and an actual value are typed. Null or Unassigned values
    // keep type 0, which is harmless because databaseValue returns NULL for them before looking at
    // the type.
    if (param.dataType == 0 && !param.value.isNull() && !param.value.isEmpty()) {
      param.dataType = static_cast<std::int32_t>(impliedType(param.value));
    }
  }
  return params;
}

// Values are compared only when a's value is not Unassigned. The variant types already match at
// that point, so two Unassigned values are equal without calling operator==.
bool sameParams(std::span<const ClientParam> a, std::span<const ClientParam> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const ClientParam& x = a[i];
    const ClientParam& y = b[i];
    if (x.name != y.name || x.dataType != y.dataType || x.paramType != y.paramType) return false;
    if (x.value.type() != y.value.type() || x.value.isArray() != y.value.isArray()) return false;
    if (!x.value.isEmpty() && !(x.value == y.value)) return false;
  }
  return true;
}

std::vector<ClientParam> declaredParams(std::span<const DeclaredParam> declared) {
  std::vector<ClientParam> params;
  for (const DeclaredParam& d : declared) {
    ClientParam p;
    // Each byte of the declared name becomes one UTF-16 unit with the same number, with no
    // decoding of multi-byte sequences.
    for (const char c : d.name) p.name += static_cast<char16_t>(static_cast<unsigned char>(c));
    p.dataType = static_cast<std::int32_t>(d.type);
    p.paramType = static_cast<std::int32_t>(d.paramType);
    p.size = d.size;
    p.precision = d.precision;
    p.numericScale = d.scale;
    params.push_back(std::move(p));
  }
  return params;
}

firebird::Value databaseValue(const ClientParam& param, bool unicodeConnection) {
  const Variant& value = param.value;
  // Checked before the type switch, so a NULL never reaches the Unknown-type error, even for an
  // untyped parameter.
  if (value.isNull() || value.isEmpty()) return firebird::Null{};
  switch (static_cast<FieldType>(param.dataType)) {
    case FieldType::String:
    case FieldType::FixedChar:
    case FieldType::Memo:
    case FieldType::FmtMemo:
    case FieldType::Guid:
    case FieldType::WideString:
    case FieldType::FixedWideChar:
    case FieldType::WideMemo: {
      // Every text type, Guid included, goes through textOf, so a number given for a text
      // parameter is sent as its text.
      const std::u16string text = textOf(value);
      return unicodeConnection ? settings::utf16ToUtf8(text) : utf16ToAnsi(text);
    }
    case FieldType::Smallint:
    case FieldType::Integer:
    case FieldType::Word:
    case FieldType::AutoInc:
    case FieldType::Shortint:
    case FieldType::Byte: {
      const std::int64_t number = integerOf(value);
      // A value outside 32-bit range stays 64-bit instead of being truncated: 3000000000 given for
      // an Integer parameter is bound as std::int64_t.
      if (number < INT32_MIN || number > INT32_MAX) return number;
      return static_cast<std::int32_t>(number);
    }
    case FieldType::Largeint:
    case FieldType::LongWord: return integerOf(value);
    case FieldType::Boolean: return booleanOf(value);
    case FieldType::Float:
    case FieldType::Currency:
    // Currency parameters are bound as a double here, not as an exact decimal.
    case FieldType::Extended: return realOf(value);
    case FieldType::Single: return static_cast<float>(realOf(value));
    case FieldType::Bcd:
    case FieldType::FmtBcd: return bcdOf(value);
    // Date and Time parameters bind only their part of the full timestamp that timeStampOf builds
    // from the value.
    case FieldType::Date: return timeStampOf(value).date;
    case FieldType::Time: return timeStampOf(value).time;
    case FieldType::DateTime:
    case FieldType::TimeStamp:
    case FieldType::OraTimeStamp: return timeStampOf(value);
    case FieldType::Blob:
    case FieldType::Graphic:
    case FieldType::TypedBinary:
    case FieldType::OraBlob:
    case FieldType::OraClob:
    case FieldType::FixedBytes:
    case FieldType::VarBytes: return firebird::Blob{bytesOf(value, unicodeConnection)};
    // A parameter that has a value but still no type is refused, such as an array that typedParams
    // could not type.
    case FieldType::Unknown:
      throw ProviderError("EDatabaseError", kServiceErrorCode,
                          "No value for parameter '" + settings::utf16ToUtf8(param.name) + "'");
    default:
      throw ProviderError("EDatabaseError", kServiceErrorCode,
                          "Unsupported parameter type for '" + settings::utf16ToUtf8(param.name) + "'");
  }
}

// std::visit needs an overload for every alternative of firebird::Value, so a new alternative
// needs one here. Bcd values go back as text so that no digits are lost in a double.
Variant variantValue(const firebird::Value& value, bool unicodeConnection) {
  struct Visitor {
    bool unicode;
    Variant operator()(const firebird::Null&) const { return Variant::null(); }
    Variant operator()(bool b) const { return Variant::boolean(b); }
    Variant operator()(std::int16_t n) const { return Variant::smallInt(n); }
    Variant operator()(std::int32_t n) const { return Variant::integer(n); }
    Variant operator()(std::int64_t n) const { return Variant::int64(n); }
    Variant operator()(float x) const { return Variant::single(x); }
    Variant operator()(double x) const { return Variant::real(x); }
    Variant operator()(const firebird::Bcd& bcd) const { return Variant::oleStr(settings::utf8ToUtf16(bcd.toString())); }
    Variant operator()(const firebird::Date& d) const { return Variant::date(d.delphiDays()); }
    Variant operator()(const firebird::Time& t) const {
      return Variant::date(static_cast<double>(t.fractions) / (kMillisecondsPerDay * 10.0));
    }
    Variant operator()(const firebird::TimeStamp& ts) const { return Variant::date(oleDateOf(ts)); }
    // Text is decoded with the same encoding databaseValue uses to send it, chosen by the
    // connection.
    Variant operator()(const std::string& text) const {
      return Variant::oleStr(unicode ? settings::utf8ToUtf16(text) : ansiToUtf16(text));
    }
    Variant operator()(const firebird::Blob& blob) const {
      return Variant::byteArray(datasnap::Bytes(blob.bytes.begin(), blob.bytes.end()));
    }
  };
  return std::visit(Visitor{unicodeConnection}, value);
}

// Parameters of unknown direction count as input, so they are bound but never returned as outputs.
bool isInputParam(const ClientParam& param) {
  const auto type = static_cast<ParamType>(param.paramType);
  return type == ParamType::Input || type == ParamType::InputOutput || type == ParamType::Unknown;
}

bool isOutputParam(const ClientParam& param) {
  const auto type = static_cast<ParamType>(param.paramType);
  return type == ParamType::Output || type == ParamType::InputOutput;
}

}  // namespace brevant::providers
