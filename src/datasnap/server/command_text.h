#pragma once
// Reading the name out of a command text, for the second lookup of a server method: the text is scanned as
// SQL (identifiers, double-quoted identifiers, periods) up to the first token of another kind, and the
// identifiers found are joined with periods. So "TServerMethods1.AS_GetProviderNames:" names
// "TServerMethods1.AS_GetProviderNames", which TDSProviderConnection relies on. A leading "CALL " (any case)
// is dropped first.

#include <string>
#include <string_view>

namespace brevant::datasnap::server {

// The name the text's leading tokens spell; empty when it starts with no identifier.
std::u16string nameFromCommandText(std::u16string_view text);

}  // namespace brevant::datasnap::server
