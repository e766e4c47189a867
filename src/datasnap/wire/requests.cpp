/*
 * Turns a parsed {"method":...,"params":[...]} message into one alternative of the Request
 * variant, and writes such a variant back out. parseRequest checks the envelope and reduces the
 * verb to printable ASCII, then parseVerb dispatches on it. parseVerb reads positional parameters
 * through Params, whose accessors return MalformedMessage errors naming the verb and position.
 * BREVANT_TRY chains these Expected results and returns the first error. encodeRequest goes the
 * other way: verbOf picks the verb from the variant's index, and a visitor writes each
 * alternative's parameters in the positions the readers expect.
 */
#include "datasnap/wire/requests.h"

#include "datasnap/wire/descriptions_json.h"

namespace brevant::datasnap {
namespace {

// Positional access to a request's params, failing with MalformedMessage.
class Params {
 public:
  // Holds a reference to the array, so a Params must not outlive the parsed message it reads.
  Params(const JsonArray& items, std::string verb) : items_(items), verb_(std::move(verb)) {}

  std::size_t size() const { return items_.size(); }
  bool has(std::size_t i) const { return i < items_.size(); }
  const JsonValue& at(std::size_t i) const { return items_[i]; }

  // A missing position fails through missing(). A wrongly typed value fails through the require
  // helpers, with a label such as "next parameter 1".
  Expected<std::int64_t> integer(std::size_t i) const {
    if (!has(i)) return missing(i);
    return requireInteger(items_[i], label(i).c_str());
  }
  Expected<bool> boolean(std::size_t i) const {
    if (!has(i)) return missing(i);
    return requireBoolean(items_[i], label(i).c_str());
  }
  Expected<std::u16string> string(std::size_t i) const {
    if (!has(i)) return missing(i);
    return requireString(items_[i], label(i).c_str());
  }
  WireError missing(std::size_t i) const { return malformed(verb_ + " without its parameter " + std::to_string(i)); }

 private:
  std::string label(std::size_t i) const { return verb_ + " parameter " + std::to_string(i); }

  const JsonArray& items_;
  std::string verb_;
};

// Unwraps an Expected into a local, or returns its error from the enclosing function.
#define BREVANT_TRY(var, expr)        \
  auto var##_result = (expr);         \
  if (!var##_result) return var##_result.error(); \
  auto var = std::move(*var##_result)

// The first parameter must be an object whose values are all strings. Keys are kept in order with
// duplicates, and any parameters after the first are ignored.
Expected<Request> parseConnect(const Params& p) {
  if (!p.has(0) || !p.at(0).object()) return malformed("connect without its property object");
  ConnectRequest r;
  for (const JsonMember& m : *p.at(0).object()) {
    const std::u16string* value = m.value.string();
    if (!value) return malformed("a connect property that is not a string");
    r.properties.emplace_back(m.key, *value);
  }
  return Request(std::move(r));
}

Expected<Request> parsePrepare(const Params& p) {
  BREVANT_TRY(handle, p.integer(0));
  BREVANT_TRY(updatable, p.boolean(1));
  BREVANT_TRY(type, p.string(2));
  BREVANT_TRY(text, p.string(3));
  PrepareRequest r{handle, updatable, std::move(type), std::move(text), std::nullopt};
  // An optional fifth parameter must be an object holding "parameters", and anything else there is
  // rejected. Parameters after the fifth are never read.
  if (p.has(4)) {
    const JsonValue* list = p.at(4).find("parameters");
    if (!list) return malformed("prepare with an unknown fifth parameter");
    BREVANT_TRY(parameters, parseParameterList(*list));
    r.parameters = std::move(parameters);
  }
  return Request(std::move(r));
}

// Starts at position 1 because position 0 holds the handle or fields object. Each later parameter
// must be an object with exactly one member. A repeated parameters or data member replaces the
// earlier one, tables accumulate as raw JSON in the order sent, and any other key fails.
Expected<ExecuteInputs> parseExecuteInputs(const Params& p) {
  ExecuteInputs inputs;
  for (std::size_t i = 1; i < p.size(); ++i) {
    const std::u16string* key = p.at(i).firstKey();
    if (!key || p.at(i).object()->size() != 1) return malformed("execute with a parameter that is not a one-member object");
    const JsonValue& value = p.at(i).object()->front().value;
    if (equalsAscii(*key, "parameters")) {
      BREVANT_TRY(parameters, parseParameterList(value));
      inputs.parameters = std::move(parameters);
    } else if (equalsAscii(*key, "data")) {
      const RawBlock* block = value.block();
      if (!block) return malformed("execute with a data member that is not a data array");
      inputs.row = block->bytes;
    } else if (equalsAscii(*key, "table")) {
      inputs.tables.push_back(value);
    } else {
      return malformed("execute with an unknown member");
    }
  }
  return inputs;
}

Expected<Request> parseExecute(const Params& p) {
  if (!p.has(0)) return p.missing(0);
  const JsonValue* handle = p.at(0).find("handle");
  const JsonValue* fields = p.at(0).find("fields");
  // When the first object has both handle and fields, handle is checked first, so the request is
  // read as prepared.
  if (handle) {
    BREVANT_TRY(items, requireArray(*handle, "execute's handle"));
    // The handle must be a one-element array: [7] is accepted, but [] and [7,8] are not.
    if (items->size() != 1) return malformed("execute's handle is not [H]");
    BREVANT_TRY(h, requireInteger(items->front(), "execute's handle"));
    BREVANT_TRY(inputs, parseExecuteInputs(p));
    return Request(ExecutePreparedRequest{h, std::move(inputs)});
  }
  if (fields) {
    BREVANT_TRY(items, requireArray(*fields, "execute's fields"));
    // A second Params over the fields array reuses the positional accessors, so errors name
    // "execute's command parameter N". Elements after the fourth are ignored.
    Params command(*items, "execute's command");
    BREVANT_TRY(h, command.integer(0));
    BREVANT_TRY(updatable, command.boolean(1));
    BREVANT_TRY(type, command.string(2));
    BREVANT_TRY(text, command.string(3));
    BREVANT_TRY(inputs, parseExecuteInputs(p));
    return Request(ExecuteUnpreparedRequest{h, updatable, std::move(type), std::move(text), std::move(inputs)});
  }
  return malformed("execute without handle or fields");
}

// Verbs are compared exactly. Trailing optional positions are read only when present, so
// reader_close, next and more_blob each accept a shorter params array.
Expected<Request> parseVerb(std::string_view verb, const Params& p) {
  if (verb == "connect") return parseConnect(p);
  if (verb == "disconnect") {
    BREVANT_TRY(h, p.integer(0));
    return Request(DisconnectRequest{h});
  }
  if (verb == "prepare") return parsePrepare(p);
  if (verb == "execute") return parseExecute(p);
  if (verb == "command_close") {
    BREVANT_TRY(h, p.integer(0));
    return Request(CommandCloseRequest{h});
  }
  if (verb == "reader_close") {
    BREVANT_TRY(row, p.integer(0));
    ReaderCloseRequest r{row, std::nullopt};
    if (p.has(1)) {
      BREVANT_TRY(command, p.integer(1));
      r.commandHandle = command;
    }
    return Request(r);
  }
  if (verb == "next") {
    BREVANT_TRY(row, p.integer(0));
    BREVANT_TRY(position, p.integer(1));
    NextRequest r{row, position, std::nullopt};
    if (p.has(2)) {
      BREVANT_TRY(command, p.integer(2));
      r.commandHandle = command;
    }
    return Request(r);
  }
  if (verb == "more_blob") {
    BREVANT_TRY(command, p.integer(0));
    BREVANT_TRY(blob, p.integer(1));
    BREVANT_TRY(row, p.integer(2));
    BREVANT_TRY(ordinal, p.integer(3));
    MoreBlobRequest r{command, blob, row, ordinal, std::nullopt, std::nullopt};
    if (p.has(4)) {
      BREVANT_TRY(isParameterRow, p.boolean(4));
      r.isParameterRow = isParameterRow;
    }
    if (p.has(5)) {
      BREVANT_TRY(rowHandle, p.integer(5));
      r.rowHandle = rowHandle;
    }
    return Request(r);
  }
  if (verb == "next_result") {
    BREVANT_TRY(h, p.integer(0));
    return Request(NextResultRequest{h});
  }
  if (verb == "txbegin") {
    BREVANT_TRY(isolation, p.integer(0));
    return Request(TxBeginRequest{isolation});
  }
  if (verb == "txend") {
    BREVANT_TRY(commit, p.boolean(0));
    BREVANT_TRY(h, p.integer(1));
    return Request(TxEndRequest{commit, h});
  }
  if (verb == "vendor_property") {
    BREVANT_TRY(name, p.string(0));
    return Request(VendorPropertyRequest{std::move(name)});
  }
  // An unrecognised verb gets the UnknownVerb kind rather than MalformedMessage, and still skips
  // only this message.
  return skipMessageError(WireErrorKind::UnknownVerb, "unknown method '" + std::string(verb) + "'");
}

// Keeps at most 64 code units and replaces anything outside printable ASCII with '?', so error
// texts stay short and printable: "exécute" becomes "ex?cute".
std::string verbText(const std::u16string& verb) {
  std::string text;
  for (const char16_t c : verb.substr(0, 64)) text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  return text;
}

// Writes parameters first, then data, then tables; parseExecuteInputs accepts them in any order.
// The data length is the row's positive byte count.
void writeExecuteInputs(JsonWriter& w, const ExecuteInputs& inputs) {
  if (inputs.parameters) {
    w.beginObject().key("parameters");
    writeParameterList(w, *inputs.parameters);
    w.endObject();
  }
  if (inputs.row) {
    w.beginObject().key("data").block(static_cast<std::int64_t>(inputs.row->size()), *inputs.row).endObject();
  }
  for (const JsonValue& table : inputs.tables) w.beginObject().key("table").value(table).endObject();
}

}  // namespace

// A linear scan. An empty value and an absent property both return an empty string, so a caller
// cannot tell them apart.
std::u16string ConnectRequest::property(std::u16string_view name) const {
  for (const auto& [key, value] : properties) {
    if (equalsIgnoringAsciiCase(key, name)) return value;
  }
  return {};
}

Expected<Request> parseRequest(const JsonValue& message) {
  const std::u16string* first = message.firstKey();
  if (!first) return skipMessageError(WireErrorKind::NotARequest, "an empty or non-object message");
  if (equalsAscii(*first, "metadata")) {
    const RawBlock* block = message.object()->front().value.block();
    if (!block) return malformed("metadata that is not a data array");
    return Request(InvocationMetadata{*block});
  }
  // method and params are looked up by name, so their order in the message does not matter.
  const JsonValue* method = message.find("method");
  const JsonValue* params = message.find("params");
  if (!method) return skipMessageError(WireErrorKind::NotARequest, "a message without \"method\"");
  const std::u16string* verb = method->string();
  if (!verb) return malformed("a method that is not a string");
  // A missing params array is reported before the verb is checked, so even an unknown verb without
  // params comes back as malformed.
  if (!params || !params->array()) return malformed("method '" + verbText(*verb) + "' without a params array");
  const std::string ascii = verbText(*verb);
  // verbText changes the verb if it is longer than 64 units or holds characters outside printable
  // ASCII. Such a verb then no longer matches its printable form and is reported as unknown
  // instead of being dispatched.
  if (!equalsAscii(*verb, ascii)) {
    return skipMessageError(WireErrorKind::UnknownVerb, "unknown method '" + ascii + "'");
  }
  return parseVerb(ascii, Params(*params->array(), ascii));
}

const char* verbOf(const Request& request) {
  // The entries must follow the order of Request's alternatives, because the variant's index
  // selects them, and both execute forms share "execute". The static_assert catches a change in
  // their number but not in their order.
  static constexpr const char* kVerbs[] = {"connect", "disconnect", "prepare", "execute", "execute",
                                           "command_close", "reader_close", "next", "more_blob", "next_result",
                                           "txbegin", "txend", "vendor_property", "metadata"};
  static_assert(std::size(kVerbs) == std::variant_size_v<Request>);
  return kVerbs[request.index()];
}

Bytes encodeRequest(const Request& request) {
  JsonWriter w;
  // Metadata is written as its own {"metadata":block} object, not inside method and params, which
  // mirrors how parseRequest recognises it.
  if (const auto* metadata = std::get_if<InvocationMetadata>(&request)) {
    w.beginObject().key("metadata").block(metadata->block).endObject();
    return w.take();
  }
  w.beginObject().key("method").string(verbOf(request)).key("params").beginArray();
  struct Visitor {
    JsonWriter& w;
    void operator()(const ConnectRequest& r) const {
      w.beginObject();
      for (const auto& [key, value] : r.properties) w.key(std::u16string_view(key)).string(std::u16string_view(value));
      w.endObject();
    }
    void operator()(const DisconnectRequest& r) const { w.integer(r.connectionHandle); }
    void operator()(const PrepareRequest& r) const {
      w.integer(r.commandHandle).boolean(r.updatable).string(std::u16string_view(r.commandType))
          .string(std::u16string_view(r.commandText));
      if (r.parameters) {
        w.beginObject().key("parameters");
        writeParameterList(w, *r.parameters);
        w.endObject();
      }
    }
    void operator()(const ExecutePreparedRequest& r) const {
      w.beginObject().key("handle").beginArray().integer(r.commandHandle).endArray().endObject();
      writeExecuteInputs(w, r.inputs);
    }
    void operator()(const ExecuteUnpreparedRequest& r) const {
      w.beginObject().key("fields").beginArray().integer(r.commandHandle).boolean(r.updatable)
          .string(std::u16string_view(r.commandType)).string(std::u16string_view(r.commandText)).endArray().endObject();
      writeExecuteInputs(w, r.inputs);
    }
    void operator()(const CommandCloseRequest& r) const { w.integer(r.commandHandle); }
    void operator()(const ReaderCloseRequest& r) const {
      w.integer(r.rowHandle);
      // Optional trailing positions are written only when set, which matches the has() checks in
      // parseVerb.
      if (r.commandHandle) w.integer(*r.commandHandle);
    }
    void operator()(const NextRequest& r) const {
      w.integer(r.rowHandle).integer(r.position);
      if (r.commandHandle) w.integer(*r.commandHandle);
    }
    void operator()(const MoreBlobRequest& r) const {
      w.integer(r.commandHandle).integer(r.blobHandle).integer(r.row).integer(r.ordinal);
      // rowHandle is written only together with isParameterRow, because its position 5 can only
      // follow position 4. A rowHandle set without isParameterRow is not sent.
      if (r.isParameterRow) {
        w.boolean(*r.isParameterRow);
        if (r.rowHandle) w.integer(*r.rowHandle);
      }
    }
    void operator()(const NextResultRequest& r) const { w.integer(r.commandHandle); }
    void operator()(const TxBeginRequest& r) const { w.integer(r.isolationLevel); }
    void operator()(const TxEndRequest& r) const { w.boolean(r.commit).integer(r.transactionHandle); }
    void operator()(const VendorPropertyRequest& r) const { w.string(std::u16string_view(r.name)); }
    // This overload is never reached because metadata returns early above, but std::visit needs an
    // overload for every alternative.
    void operator()(const InvocationMetadata&) const {}
  };
  std::visit(Visitor{w}, request);
  w.endArray().endObject();
  return w.take();
}

}  // namespace brevant::datasnap
