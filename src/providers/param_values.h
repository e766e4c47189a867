#pragma once
// Dataset parameters as Delphi's TParams holds them (name, value, field type, parameter type, size,
// precision, scale, the form clients send and receive), and the conversions between their values and what
// the database is given or gives back.

#include <span>
#include <string>
#include <vector>

#include "datasnap/wire/client_params.h"
#include "firebird/value.h"
#include "providers/catalogue.h"

namespace brevant::providers {

using datasnap::ClientParam;
using datasnap::Variant;

// A parameter list as received: a parameter sent with field type 0 (ftUnknown) and a value takes the type
// its value implies, as assigning a value to an untyped Delphi parameter does.
std::vector<ClientParam> typedParams(std::vector<ClientParam> params);

// Delphi's TParams.IsEqual: same count and, item by item, the same name, field type, parameter type and
// value (variant type and value; Unassigned values compare equal).
bool sameParams(std::span<const ClientParam> a, std::span<const ClientParam> b);

// The parameters a catalogue entry declares, without values (Unassigned).
std::vector<ClientParam> declaredParams(std::span<const DeclaredParam> declared);

// A parameter's value as the database takes it: Null and Unassigned give NULL, anything else is converted
// to the parameter's field type. Text goes to the database in the ANSI code page, or as UTF-8 over a Unicode
// connection. Raises ProviderError when the value cannot be converted.
firebird::Value databaseValue(const ClientParam& param, bool unicodeConnection);

// A value the database returned (an output parameter), as a variant: numbers as numbers, exact decimals as
// text (as Delphi sends FMTBcd values), dates and times as OLE dates, text as UTF-16.
Variant variantValue(const firebird::Value& value, bool unicodeConnection);

bool isInputParam(const ClientParam& param);   // input, input/output or of unknown direction
bool isOutputParam(const ClientParam& param);  // output or input/output

}  // namespace brevant::providers
