/*
 * Declares whole-value BLOB transfer: readBlob returns the bytes stored under an id, and writeBlob
 * stores bytes as a new BLOB in the transaction and returns its id.
 */
#pragma once
// Reading and writing whole BLOB values.

#include <string>
#include <string_view>

#include <firebird/Interface.h>

#include "firebird/detail/status.h"

namespace brevant::firebird::detail {

std::string readBlob(Status& status, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                     ISC_QUAD id);
ISC_QUAD writeBlob(Status& status, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                   std::string_view bytes);

}  // namespace brevant::firebird::detail
