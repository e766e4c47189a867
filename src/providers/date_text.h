#pragma once
// Moments between the forms they travel in: OLE dates (Delphi's TDateTime: days since 30 December 1899,
// the time of day as the fraction), text as a client may send it, and Firebird's timestamps.

#include <optional>
#include <string_view>

#include "firebird/value.h"

namespace brevant::providers {

// To the millisecond. A negative OLE date counts its days back from day 0 and its time forward.
firebird::TimeStamp timeStampFromOleDate(double oleDate);
double oleDateOf(const firebird::TimeStamp& stamp);

// "2024-03-05", "2024-03-05 14:30", "2024-03-05T14:30:15.250", and the Brazilian form of the server's
// locale, "05/03/2024" and "05/03/2024 14:30:15"; a time alone ("14:30") falls on day 0. Empty for
// anything else, or a day or time that does not exist.
std::optional<firebird::TimeStamp> parseDateTimeText(std::string_view text);

}  // namespace brevant::providers
