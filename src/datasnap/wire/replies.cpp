/*
 * Builds each protocol reply as exact bytes with a fresh JsonWriter, and reads those replies back
 * from parsed JsonValue messages. Most writers produce one top-level object, but executeReply
 * returns the result object followed by one data object per table, all in the same buffer. Readers
 * go through resultOf, which requires "result" as the first key and yields its array.
 * parseDataMessage and parseMoreBlobPull check for the bare "data" and "more_blob" keys instead.
 * Every wrong shape becomes an UnexpectedReply error that skips the message.
 */
#include "datasnap/wire/replies.h"

#include "datasnap/wire/descriptions_json.h"
#include "settings/text_encoding.h"

namespace brevant::datasnap {
namespace {

// All reply readers report a wrong shape through this, with the detail naming what arrived.
WireError unexpected(std::string detail) {
  return skipMessageError(WireErrorKind::UnexpectedReply, std::move(detail));
}

// The length is the byte count of rows.rows, negated for the last block: 3 bytes with last set go
// out as -3, and otherwise as 3. An empty block is written as 0 whatever last says, and
// parseRowsMessage reads 0 as the last block.
void writeRowsBlock(JsonWriter& w, const TableRows& rows) {
  const auto size = static_cast<std::int64_t>(rows.rows.size());
  if (size == 0) {
    w.block(RawBlock{0, {}, false, false});
  } else {
    w.block(rows.last ? -size : size, rows.rows);
  }
}

}  // namespace

Bytes connectReply(const ConnectResult& result) {
  JsonWriter w;
  w.beginObject().key("result").beginArray().integer(result.connectionHandle)
      .string(std::u16string_view(result.productName));
  // Left out when unset, which gives a two-element array that parseConnectResult reads back with
  // no version.
  if (result.protocolVersion) w.integer(*result.protocolVersion);
  w.endArray().endObject();
  return w.take();
}

Bytes prepareReply(const PrepareResult& result) {
  JsonWriter w;
  w.beginObject().key("result").beginArray();
  w.beginObject().key("handle").beginArray().integer(result.commandHandle).endArray().endObject();
  w.beginObject().key("fields").beginArray().integer(0).boolean(false).endArray().endObject();
  if (!result.parameters.empty()) {
    w.beginObject().key("parameters");
    writeParameterList(w, result.parameters);
    w.endObject();
  }
  w.endArray().endObject();
  return w.take();
}

Bytes executeReply(const ExecuteReply& reply) {
  JsonWriter w;
  w.beginObject().key("result").beginArray();
  w.beginObject().key("rows").beginArray().integer(reply.rowsAffected).endArray().endObject();
  if (reply.row) {
    w.beginObject().key("data").block(static_cast<std::int64_t>(reply.row->size()), *reply.row).endObject();
  }
  // Headers go inside the result array. Their first rows follow after the array closes, as
  // separate top-level data objects in the same order, so the client pairs them by position and
  // reads them with parseRowsMessage.
  for (const ReturnedTable& table : reply.tables) writeTableObject(w, table.header);
  w.endArray().endObject();
  for (const ReturnedTable& table : reply.tables) {
    w.beginObject().key("data");
    writeRowsBlock(w, table.firstRows);
    w.endObject();
  }
  return w.take();
}

Bytes rowsMessage(const TableRows& rows) {
  JsonWriter w;
  w.beginObject().key("data");
  writeRowsBlock(w, rows);
  w.endObject();
  return w.take();
}

// The same data block as blobChunkAnswer, wrapped in a result array: this is the reply to a
// client's more_blob request.
Bytes blobChunkReply(const BlobChunk& chunk) {
  JsonWriter w;
  w.beginObject().key("result").beginArray().beginObject().key("data").block(chunk.wireLength(), chunk.bytes, true)
      .endObject().endArray().endObject();
  return w.take();
}

Bytes blobChunkAnswer(const BlobChunk& chunk) {
  JsonWriter w;
  w.beginObject().key("data").block(chunk.wireLength(), chunk.bytes, true).endObject();
  return w.take();
}

Bytes nextResultReply() {
  JsonWriter w;
  w.beginObject().key("result").beginArray().boolean(false).integer(0).boolean(false).integer(-1).endArray().endObject();
  return w.take();
}

Bytes txBeginReply(std::int64_t transactionHandle) {
  JsonWriter w;
  w.beginObject().key("result").beginArray().integer(transactionHandle).endArray().endObject();
  return w.take();
}

Bytes txEndReply() {
  JsonWriter w;
  w.beginObject().key("result").beginArray().endArray().endObject();
  return w.take();
}

Bytes vendorPropertyReply(std::u16string_view value) {
  JsonWriter w;
  w.beginObject().key("result").beginArray().string(value).endArray().endObject();
  return w.take();
}

Bytes errorReply(std::u16string_view className, std::int64_t code, std::u16string_view text) {
  // The prefix is joined here, so the message that remoteErrorOf returns includes it.
  std::u16string message(kRemoteErrorPrefix);
  message += text;
  JsonWriter w;
  w.beginObject().key("error").beginObject().key("name").string(className).key("code").integer(code)
      .key("message").string(std::u16string_view(message)).endObject();
  return w.take();  // the outer object stays open
}

Bytes errorReply(std::string_view classNameUtf8, std::int64_t code, std::string_view textUtf8) {
  return errorReply(settings::utf8ToUtf16(classNameUtf8), code, settings::utf8ToUtf16(textUtf8));
}

Bytes moreBlobPull(const MoreBlobPull& pull) {
  JsonWriter w;
  w.beginObject().key("more_blob").beginArray().integer(pull.commandHandle).integer(pull.blobHandle)
      .integer(pull.row).integer(pull.ordinal).integer(pull.rowHandle).endArray().endObject();
  return w.take();
}

std::optional<RemoteError> remoteErrorOf(const JsonValue& message) {
  const std::u16string* first = message.firstKey();
  // Only the first member is checked, so a message with "error" under a later key is not an error
  // reply.
  if (!first || !equalsAscii(*first, "error")) return std::nullopt;
  const JsonValue& body = message.object()->front().value;
  RemoteError error;
  // Each field is optional: a missing or non-string name or message stays empty, and a code that
  // is missing or not an integer becomes 0.
  if (const JsonValue* name = body.find("name"); name && name->string()) error.className = *name->string();
  if (const JsonValue* code = body.find("code")) error.code = code->toInt64().value_or(0);
  if (const JsonValue* text = body.find("message"); text && text->string()) error.message = *text->string();
  return error;
}

Expected<const JsonArray*> resultOf(const JsonValue& message) {
  const std::u16string* first = message.firstKey();
  if (!first || !equalsAscii(*first, "result")) {
    // Error replies and other messages fail alike, and only the detail text differs, so a caller
    // that wants the error itself calls remoteErrorOf first.
    return unexpected(remoteErrorOf(message) ? "an error reply" : "a message that is not a result");
  }
  const JsonArray* items = message.object()->front().value.array();
  if (!items) return unexpected("a result that is not an array");
  return items;
}

Expected<ConnectResult> parseConnectResult(const JsonValue& message) {
  auto items = resultOf(message);
  if (!items) return items.error();
  const JsonArray& a = **items;
  // At least two elements are needed; a third is read as the version, and any more are ignored.
  if (a.size() < 2) return unexpected("a connect result with fewer than two elements");
  auto handle = requireInteger(a[0], "the connection handle");
  if (!handle) return handle.error();
  auto product = requireString(a[1], "the product name");
  if (!product) return product.error();
  ConnectResult result{*handle, std::move(*product), std::nullopt};
  if (a.size() > 2) {
    auto version = requireInteger(a[2], "the protocol version");
    if (!version) return version.error();
    result.protocolVersion = *version;
  }
  return result;
}

Expected<PrepareResult> parsePrepareResult(const JsonValue& message) {
  auto items = resultOf(message);
  if (!items) return items.error();
  PrepareResult result;
  bool haveHandle = false;
  // Parts are matched by the key they hold, so their order does not matter. Parts with neither
  // key, such as fields, are skipped, and a repeated part overwrites the earlier one.
  for (const JsonValue& part : **items) {
    if (const JsonValue* handle = part.find("handle")) {
      const JsonArray* h = handle->array();
      if (!h || h->empty()) return unexpected("a prepare result with a bad handle");
      auto value = requireInteger(h->front(), "the command handle");
      if (!value) return value.error();
      result.commandHandle = *value;
      haveHandle = true;
    } else if (const JsonValue* list = part.find("parameters")) {
      auto parameters = parseParameterList(*list);
      if (!parameters) return parameters.error();
      result.parameters = std::move(*parameters);
    }
  }
  // Parameters may be absent, but the handle may not.
  if (!haveHandle) return unexpected("a prepare result without a handle");
  return result;
}

Expected<ExecuteResult> parseExecuteResult(const JsonValue& message) {
  auto items = resultOf(message);
  if (!items) return items.error();
  ExecuteResult result;
  // rowsAffected stays 0 without a rows part. The row keeps the block's bytes whatever the sign of
  // its length, and headers are appended in the order they appear.
  for (const JsonValue& part : **items) {
    if (const JsonValue* rows = part.find("rows")) {
      const JsonArray* r = rows->array();
      if (!r || r->empty()) return unexpected("an execute result with a bad rows member");
      auto count = requireInteger(r->front(), "the rows affected");
      if (!count) return count.error();
      result.rowsAffected = *count;
    } else if (const JsonValue* data = part.find("data")) {
      const RawBlock* block = data->block();
      if (!block) return unexpected("an execute result whose data is not a data array");
      result.row = block->bytes;
    } else if (const JsonValue* table = part.find("table")) {
      auto header = parseTableArray(*table);
      if (!header) return header.error();
      result.tables.push_back(std::move(*header));
    }
  }
  return result;
}

Expected<RawBlock> parseBlobChunkReply(const JsonValue& message) {
  auto items = resultOf(message);
  if (!items) return items.error();
  if ((*items)->empty()) return unexpected("an empty more_blob result");
  const JsonValue* data = (*items)->front().find("data");
  if (!data || !data->block()) return unexpected("a more_blob result without a data array");
  return *data->block();
}

Expected<RawBlock> parseDataMessage(const JsonValue& message) {
  const std::u16string* first = message.firstKey();
  if (!first || !equalsAscii(*first, "data")) return unexpected("a message that is not a data array");
  const RawBlock* block = message.object()->front().value.block();
  if (!block) return unexpected("a data member that is not a data array");
  return *block;
}

Expected<TableRows> parseRowsMessage(const JsonValue& message) {
  auto block = parseDataMessage(message);
  if (!block) return block.error();
  // A length of zero or below marks the last block: -3 or 0 give last = true, and 3 gives false.
  return TableRows{std::move(block->bytes), block->length <= 0};
}

// Returns nullopt rather than an error, so any incoming message can be tested for being a pull.
std::optional<MoreBlobPull> parseMoreBlobPull(const JsonValue& message) {
  const std::u16string* first = message.firstKey();
  if (!first || !equalsAscii(*first, "more_blob")) return std::nullopt;
  const JsonArray* a = message.object()->front().value.array();
  // Four numbers are required. A missing fifth leaves rowHandle at 0, elements after the fifth are
  // ignored, and a non-integer among the first five rejects the whole message.
  if (!a || a->size() < 4) return std::nullopt;
  std::int64_t numbers[5] = {};
  for (std::size_t i = 0; i < a->size() && i < 5; ++i) {
    const auto n = (*a)[i].toInt64();
    if (!n) return std::nullopt;
    numbers[i] = *n;
  }
  return MoreBlobPull{numbers[0], numbers[1], numbers[2], numbers[3], numbers[4]};
}

}  // namespace brevant::datasnap
