#pragma once
// Turns a finished call into its execute reply: one row field per parameter (NULL for input-only ones), the
// returned tables with their command and row handles (row handle 1 for the first), all rows of each table in
// one last block. Values that do not fit inline in the row are cut, and their rests handed back for the
// client to fetch with more_blob.

#include <cstdint>
#include <span>
#include <vector>

#include "datasnap/server/server_class.h"

namespace brevant::datasnap::server {

struct EncodedCall {
  Bytes reply;
  std::vector<HeldBackValue> heldBack;
};

// Throws std::invalid_argument when a method left a value that does not suit its parameter's type. The
// call's values and tables are moved into the reply.
EncodedCall encodeCallResult(std::int64_t commandHandle, std::span<const ParameterInfo> parameters,
                             MethodCall&& call, std::size_t rowBudget = kDefaultRowBudget);

}  // namespace brevant::datasnap::server
