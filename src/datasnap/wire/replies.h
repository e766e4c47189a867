#pragma once
// The server's side of the conversation: replies written byte for byte as the peers expect them, and the
// readers a client uses for them.
//
//   connect        {"result":[0,"DataSnap",2]}
//   prepare        {"result":[{"handle":[H]},{"fields":[0,false]},{"parameters":[n,...]}]}  (no parameters
//                  member when there are none)
//   execute        {"result":[{"rows":[0]}(,{"data":[N,<row>]})(,{"table":[...]}...)]} followed, outside the
//                  result, by one {"data":[±N,<rows>]} per returned table (N <= 0: no more rows)
//   next           {"data":[±N,<rows>]}
//   more_blob      {"result":[{"data":[N        ,<chunk>]}]}  (N <= 0 for the last chunk)
//   next_result    {"result":[false,0,false,-1]}
//   txbegin        {"result":[H]}       txend {"result":[]}      vendor_property {"result":["value"]}
//   any failure    {"error":{"name":"<class>","code":<n>,"message":"Remote error: <text>"}
//                  with one closing brace only: the client stops reading after the inner object.
// During an execute the server may ask the client for the rest of an input value:
//   {"more_blob":[commandHandle, blobHandle, row, ordinal, rowHandle]}, answered by {"data":[N        ,<chunk>]}.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datasnap/wire/blob_transfer.h"
#include "datasnap/wire/dbx_types.h"
#include "datasnap/wire/json_value.h"
#include "datasnap/wire/json_writer.h"
#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

inline constexpr std::u16string_view kRemoteErrorPrefix = u"Remote error: ";

struct ConnectResult {
  std::int64_t connectionHandle = 0;
  std::u16string productName = u"DataSnap";
  std::optional<std::int64_t> protocolVersion = 2;
  friend bool operator==(const ConnectResult&, const ConnectResult&) = default;
};

struct PrepareResult {
  std::int64_t commandHandle = 0;
  std::vector<ParameterInfo> parameters;
  friend bool operator==(const PrepareResult&, const PrepareResult&) = default;
};

// One block of a table's rows.
struct TableRows {
  Bytes rows;
  bool last = true;  // false: the client may fetch more with next
  friend bool operator==(const TableRows&, const TableRows&) = default;
};

struct ReturnedTable {
  TableHeader header;
  TableRows firstRows;
};

struct ExecuteReply {
  std::int64_t rowsAffected = 0;
  std::optional<Bytes> row;  // present when the method has an out, in-out or return parameter
  std::vector<ReturnedTable> tables;
};

// What a client reads from the result object of an execute; the tables' rows follow as separate messages.
struct ExecuteResult {
  std::int64_t rowsAffected = 0;
  std::optional<Bytes> row;
  std::vector<TableHeader> tables;
  friend bool operator==(const ExecuteResult&, const ExecuteResult&) = default;
};

struct RemoteError {
  std::u16string className;
  std::int64_t code = 0;
  std::u16string message;  // as sent, "Remote error: ..." included
  friend bool operator==(const RemoteError&, const RemoteError&) = default;
};

// A server's request for the next piece of an input value.
struct MoreBlobPull {
  std::int64_t commandHandle = 0;
  std::int64_t blobHandle = 0;
  std::int64_t row = 0;
  std::int64_t ordinal = 0;
  std::int64_t rowHandle = 0;
  friend bool operator==(const MoreBlobPull&, const MoreBlobPull&) = default;
};

// ---- Writing (server) --------------------------------------------------------------------------------------

Bytes connectReply(const ConnectResult& result = {});
Bytes prepareReply(const PrepareResult& result);
Bytes executeReply(const ExecuteReply& reply);
Bytes rowsMessage(const TableRows& rows);  // the reply to next, and the rows after an execute result
Bytes blobChunkReply(const BlobChunk& chunk);
Bytes nextResultReply();
Bytes txBeginReply(std::int64_t transactionHandle);
Bytes txEndReply();
Bytes vendorPropertyReply(std::u16string_view value);
// "Remote error: " is put in front of `text`.
Bytes errorReply(std::u16string_view className, std::int64_t code, std::u16string_view text);
Bytes errorReply(std::string_view classNameUtf8, std::int64_t code, std::string_view textUtf8);
Bytes moreBlobPull(const MoreBlobPull& pull);

// ---- Writing (client) --------------------------------------------------------------------------------------

Bytes blobChunkAnswer(const BlobChunk& chunk);  // the answer to a server's more_blob pull

// ---- Reading (client, and the server for the answers to its pulls) -----------------------------------------

// The error a reply carries, if it is an error reply.
std::optional<RemoteError> remoteErrorOf(const JsonValue& message);
// The array of a {"result":[...]} reply; UnexpectedReply for anything else (an error reply included).
Expected<const JsonArray*> resultOf(const JsonValue& message);

Expected<ConnectResult> parseConnectResult(const JsonValue& message);
Expected<PrepareResult> parsePrepareResult(const JsonValue& message);
Expected<ExecuteResult> parseExecuteResult(const JsonValue& message);
Expected<RawBlock> parseBlobChunkReply(const JsonValue& message);
// A bare {"data":[...]}: table rows, the reply to next, the answer to a pull.
Expected<RawBlock> parseDataMessage(const JsonValue& message);
Expected<TableRows> parseRowsMessage(const JsonValue& message);
std::optional<MoreBlobPull> parseMoreBlobPull(const JsonValue& message);

}  // namespace brevant::datasnap
