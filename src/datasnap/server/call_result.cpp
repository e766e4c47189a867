/*
 * Builds the execute reply for a finished method call. The row has one field per parameter,
 * written in order through a RowWriter limited to rowBudget. The call's tables follow, each
 * stamped with the command handle and a row handle counting from 1.
 */
#include "datasnap/server/call_result.h"

#include <utility>

namespace brevant::datasnap::server {

EncodedCall encodeCallResult(std::int64_t commandHandle, std::span<const ParameterInfo> parameters,
                             MethodCall&& call, std::size_t rowBudget) {
  RowWriter row(rowBudget);
  bool anyOutput = false;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    const ParameterInfo& parameter = parameters[i];
    if (parameter.direction == ParameterDirection::In) {
      row.writeNull();
      continue;
    }
    anyOutput = true;
    // When the method left fewer values than there are parameters, the trailing outputs are
    // written as NULL.
    row.write(parameter.dataType, i < call.values.size() ? std::move(call.values[i]) : FieldValue(NullValue{}));
  }

  ExecuteReply reply;
  // A method whose parameters are all input-only sends no row at all, only its tables.
  if (anyOutput) reply.row = row.bytes();
  for (std::size_t t = 0; t < call.tables.size(); ++t) {
    ReturnedTable table;
    table.header.commandHandle = commandHandle;
    table.header.updatable = false;
    table.header.rowHandle = static_cast<std::int64_t>(t + 1);
    table.header.bcdFormat = 0;
    table.header.valueTypeFlags = true;
    table.header.columns = std::move(call.tables[t].columns);
    table.firstRows = TableRows{std::move(call.tables[t].rows), true};
    reply.tables.push_back(std::move(table));
  }
  return EncodedCall{executeReply(reply), std::move(row.heldBack())};
}

}  // namespace brevant::datasnap::server
