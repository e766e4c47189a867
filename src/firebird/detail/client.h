#pragma once
// The loaded client library's entry points, for the layer's own use.

#include <firebird/Interface.h>

namespace brevant::firebird::detail {

// The client's master interface; loads the library on first use (see loadClientLibrary).
Firebird::IMaster* master();
Firebird::IUtil* util();

}  // namespace brevant::firebird::detail
