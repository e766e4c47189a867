#pragma once
// The client's requests, {"method":"<verb>","params":[...]}, as typed values: read on the server's side
// (parseRequest) and written on the client's side (encodeRequest).
//
//   connect          [{"Name":"value",...}]                          reply: connect result or error
//   disconnect       [connectionHandle]                              no reply
//   prepare          [commandHandle, updatable, commandType, commandText(, {"parameters":[...]})]
//   execute          [{"handle":[H]}(, {"parameters":..})(, {"data":[N,<row>]})(, {"table":..}...)]
//                    or [{"fields":[H, updatable, commandType, commandText]}, ...] without preparing
//   command_close    [commandHandle]                                 no reply
//   reader_close     [rowHandle(, commandHandle)]                    no reply
//   next             [rowHandle, position(, commandHandle)]          reply: a bare {"data":[...]}
//   more_blob        [commandHandle, blobHandle, row, ordinal(, isParameterRow, rowHandle)]
//   next_result      [commandHandle]
//   txbegin          [isolationLevel]
//   txend            [commit, transactionHandle]
//   vendor_property  ["PropertyName"]
// and {"metadata":[N,<N bytes>]}, which a client may send after an unprepared execute and which needs
// no reply.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "datasnap/wire/dbx_types.h"
#include "datasnap/wire/json_value.h"
#include "datasnap/wire/json_writer.h"
#include "datasnap/wire/wire_error.h"

namespace brevant::datasnap {

struct ConnectRequest {
  std::vector<std::pair<std::u16string, std::u16string>> properties;  // in the order sent

  // The value of the first property of that name, letter case ignored; "" when there is none.
  std::u16string property(std::u16string_view name) const;
  friend bool operator==(const ConnectRequest&, const ConnectRequest&) = default;
};

struct DisconnectRequest {
  std::int64_t connectionHandle = 0;
  friend bool operator==(const DisconnectRequest&, const DisconnectRequest&) = default;
};

struct PrepareRequest {
  std::int64_t commandHandle = -1;
  bool updatable = false;
  std::u16string commandType;
  std::u16string commandText;
  std::optional<std::vector<ParameterInfo>> parameters;
  friend bool operator==(const PrepareRequest&, const PrepareRequest&) = default;
};

// What both forms of execute may carry after the command.
struct ExecuteInputs {
  std::optional<std::vector<ParameterInfo>> parameters;  // when the client changed parameter types
  std::optional<Bytes> row;                               // one field per parameter
  std::vector<JsonValue> tables;                          // the arrays of {"table":...} objects, as sent
  friend bool operator==(const ExecuteInputs&, const ExecuteInputs&) = default;
};

struct ExecutePreparedRequest {
  std::int64_t commandHandle = 0;
  ExecuteInputs inputs;
  friend bool operator==(const ExecutePreparedRequest&, const ExecutePreparedRequest&) = default;
};

struct ExecuteUnpreparedRequest {
  std::int64_t commandHandle = -1;
  bool updatable = false;
  std::u16string commandType;
  std::u16string commandText;
  ExecuteInputs inputs;
  friend bool operator==(const ExecuteUnpreparedRequest&, const ExecuteUnpreparedRequest&) = default;
};

struct CommandCloseRequest {
  std::int64_t commandHandle = 0;
  friend bool operator==(const CommandCloseRequest&, const CommandCloseRequest&) = default;
};

struct ReaderCloseRequest {
  std::int64_t rowHandle = 0;
  std::optional<std::int64_t> commandHandle;
  friend bool operator==(const ReaderCloseRequest&, const ReaderCloseRequest&) = default;
};

struct NextRequest {
  std::int64_t rowHandle = 0;
  std::int64_t position = 0;
  std::optional<std::int64_t> commandHandle;
  friend bool operator==(const NextRequest&, const NextRequest&) = default;
};

struct MoreBlobRequest {
  std::int64_t commandHandle = 0;
  std::int64_t blobHandle = 0;
  std::int64_t row = 0;
  std::int64_t ordinal = 0;
  std::optional<bool> isParameterRow;
  std::optional<std::int64_t> rowHandle;
  friend bool operator==(const MoreBlobRequest&, const MoreBlobRequest&) = default;
};

struct NextResultRequest {
  std::int64_t commandHandle = 0;
  friend bool operator==(const NextResultRequest&, const NextResultRequest&) = default;
};

struct TxBeginRequest {
  std::int64_t isolationLevel = 0;
  friend bool operator==(const TxBeginRequest&, const TxBeginRequest&) = default;
};

struct TxEndRequest {
  bool commit = false;
  std::int64_t transactionHandle = 0;
  friend bool operator==(const TxEndRequest&, const TxEndRequest&) = default;
};

struct VendorPropertyRequest {
  std::u16string name;
  friend bool operator==(const VendorPropertyRequest&, const VendorPropertyRequest&) = default;
};

// {"metadata":[N,<bytes>]}: read and dropped, never answered.
struct InvocationMetadata {
  RawBlock block;
  friend bool operator==(const InvocationMetadata&, const InvocationMetadata&) = default;
};

using Request = std::variant<ConnectRequest, DisconnectRequest, PrepareRequest, ExecutePreparedRequest,
                             ExecuteUnpreparedRequest, CommandCloseRequest, ReaderCloseRequest, NextRequest,
                             MoreBlobRequest, NextResultRequest, TxBeginRequest, TxEndRequest, VendorPropertyRequest,
                             InvocationMetadata>;

// Fails with Recovery::SkipMessage: NotARequest, UnknownVerb (verbs are matched exactly, in lower case) or
// MalformedMessage. The message has been read whole in every case, so the stream stays in step.
Expected<Request> parseRequest(const JsonValue& message);

// The verb of a request ("connect", ...; "metadata" for InvocationMetadata).
const char* verbOf(const Request& request);

Bytes encodeRequest(const Request& request);

}  // namespace brevant::datasnap
