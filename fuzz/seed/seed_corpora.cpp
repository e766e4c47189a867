// Writes the starting corpus of every fuzz target, from the Delphi fixtures (read in place) and from
// messages, rows, variants and packets built with the project's own writers, the way the tests build them.
//
//   brevant_fuzz_seed <corpus folder>      writes <corpus folder>/<target>/seed-<what>-<n>
//
// Inputs follow each target's layout (fuzz/entries/fuzz_entries.h): message_reader and dispatcher start
// with one byte of their own (a cut position, a piece size).

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "datapacket/binary_reader.h"
#include "datapacket/binary_writer.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/delta.h"
#include "datapacket/xml_writer.h"
#include "datasnap/wire/client_params.h"
#include "datasnap/wire/handshake.h"
#include "datasnap/wire/json_writer.h"
#include "datasnap/wire/message_reader.h"
#include "datasnap/wire/ole_variant.h"
#include "datasnap/wire/requests.h"
#include "datasnap/wire/row_codec.h"
#include "settings/reg_file_format.h"

namespace {

namespace fs = std::filesystem;
using namespace brevant;
using datasnap::Bytes;

// Corpus::add drops seeds larger than this, 131072 bytes, and also drops empty ones.
constexpr std::size_t kMaxSeedBytes = 128 * 1024;

// Reads the whole file as raw bytes; a file that cannot be opened yields no bytes, which leaves
// later callers nothing to seed.
Bytes readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Bytes bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Concatenates the parts in order, for example a leading control byte and a stream, or a whole
// session of requests.
Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// For example, prefixed(0x80, {1, 2}) gives {0x80, 1, 2}.
Bytes prefixed(std::uint8_t first, const Bytes& rest) { return join({Bytes{first}, rest}); }

// Writes seeds under root/target, numbers them per target and label, and counts the files written
// per target for the summary in main.
class Corpus {
 public:
  explicit Corpus(fs::path root) : root_(std::move(root)) {}

  // Numbering runs per target and label, so row_codec's "own" seeds become seed-own-0 and
  // seed-own-1, while every other label starts again at 0; trunc overwrites a file of the same
  // name left by an earlier run.
  void add(const std::string& target, const std::string& what, const Bytes& bytes) {
    if (bytes.empty() || bytes.size() > kMaxSeedBytes) return;
    const fs::path dir = root_ / target;
    fs::create_directories(dir);
    // Post-increment gives 0 to the first seed of each target/label pair.
    const int n = counters_[target + "/" + what]++;
    std::ofstream out(dir / ("seed-" + what + "-" + std::to_string(n)), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++written_[target];
  }
  const std::map<std::string, int>& written() const { return written_; }

 private:
  fs::path root_;
  // The next number for each "target/label" key.
  std::map<std::string, int> counters_;
  // How many seeds each target actually got; skipped seeds are not counted.
  std::map<std::string, int> written_;
};

// ---- Captured traffic ---------------------------------------------------------------------------------------

struct Connection {
  // Every byte the client sent on the connection, joined in capture order; fromServer holds the
  // replies in the same way.
  Bytes fromClient;
  Bytes fromServer;
};

// Two hex digits per byte, for example "0aff" gives {0x0A, 0xFF}; a trailing odd digit is ignored,
// and std::stoi throws on a pair that does not start with a hex digit.
Bytes fromHex(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// One entry per connection of every capture, each direction's reads joined.
std::vector<Connection> capturedConnections(const fs::path& capturesDir) {
  // Sorting the capture files keeps seedCaptures' numbering the same on every run.
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(capturesDir)) {
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<Connection> connections;
  for (const fs::path& file : files) {
    // Keyed by the conn field, so connections come out in id order within each file, not in order
    // of first appearance.
    std::map<std::string, Connection> byId;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
      if (line.empty()) continue;
      // Each non-empty line is one JSON record with conn, dir and hex fields; a missing field
      // makes at() throw, and main does not catch it.
      const auto entry = nlohmann::json::parse(line);
      Connection& c = byId[entry.at("conn").get<std::string>()];
      // Any dir value other than "c2s" counts as server-to-client.
      Bytes& side = entry.at("dir").get<std::string>() == "c2s" ? c.fromClient : c.fromServer;
      const Bytes bytes = fromHex(entry.at("hex").get<std::string>());
      side.insert(side.end(), bytes.begin(), bytes.end());
    }
    for (auto& [id, c] : byId) {
      // A connection on which the client sent nothing is dropped, along with its replies.
      if (!c.fromClient.empty()) connections.push_back(std::move(c));
    }
  }
  return connections;
}

// The handshake consumes the leading bytes it recognises; once it is complete, its streamBytes()
// go to the reader first, followed by everything after the bytes feed took.
std::vector<datasnap::JsonValue> messagesOf(const Bytes& stream) {
  datasnap::ServerHandshake handshake;
  const std::size_t taken = handshake.feed(stream);
  datasnap::MessageReader reader;
  if (handshake.complete()) reader.feed(handshake.streamBytes());
  reader.feed(std::span(stream).subspan(taken));
  std::vector<datasnap::JsonValue> out;
  // Keeps reading until the reader wants more bytes or reports an error that closes the
  // connection; an error with any other recovery skips that message and decoding goes on.
  for (;;) {
    datasnap::ReadResult r = reader.next();
    if (auto* m = std::get_if<datasnap::JsonValue>(&r)) {
      out.push_back(std::move(*m));
    } else if (std::holds_alternative<datasnap::NeedMoreBytes>(r) ||
               std::get<datasnap::WireError>(r).recovery == datasnap::Recovery::CloseConnection) {
      return out;
    }
  }
}

// The raw blocks of data arrays anywhere in a message: rows, chunks, metadata.
void collectBlocks(const datasnap::JsonValue& v, std::vector<Bytes>& out) {
  // Recurses through array elements and object member values; a block whose hasBytes is false adds
  // nothing.
  if (const auto* block = v.block()) {
    if (block->hasBytes) out.push_back(block->bytes);
  } else if (const auto* array = v.array()) {
    for (const auto& e : *array) collectBlocks(e, out);
  } else if (const auto* object = v.object()) {
    for (const auto& m : *object) collectBlocks(m.value, out);
  }
}

// The index counts across all capture files, so the seeds are named capture0, capture1 and so on.
void seedCaptures(Corpus& corpus, const fs::path& fixtures) {
  int index = 0;
  for (const Connection& c : capturedConnections(fixtures / "wire-captures")) {
    const std::string name = "capture" + std::to_string(index++);
    // The client stream and the server's replies both seed message_reader, each behind its own
    // leading byte, so they start from different cut positions.
    corpus.add("message_reader", name, prefixed(0x80, c.fromClient));
    corpus.add("message_reader", name + "-replies", prefixed(0x40, c.fromServer));
    // The dispatcher gets the same client stream behind 0x00 and 0x03, two different piece sizes.
    corpus.add("dispatcher", name, prefixed(0x00, c.fromClient));
    corpus.add("dispatcher", name + "-trickle", prefixed(0x03, c.fromClient));
    // Each client message decoded from the stream is encoded again on its own, giving
    // request_parser one seed per message.
    for (const datasnap::JsonValue& m : messagesOf(c.fromClient)) {
      corpus.add("request_parser", name, datasnap::encodeMessage(m));
    }
    std::vector<Bytes> blocks;
    // Blocks are taken from both directions, so server rows and metadata reach row_codec too.
    for (const auto* side : {&c.fromClient, &c.fromServer}) {
      for (const datasnap::JsonValue& m : messagesOf(*side)) collectBlocks(m, blocks);
    }
    for (const Bytes& block : blocks) {
      corpus.add("row_codec", name, block);
      if (!block.empty() && (block[0] == 0x02 || block[0] == 0x03)) corpus.add("variant_stream", name, block);
    }
  }
}

// ---- Requests, rows and variants built with our own writers ------------------------------------------------

using datasnap::DbxType;

// One row that calls each writer method once, with edge values such as INT64_MAX, a non-Latin-1
// string and a 300-byte array, so row_codec starts from every value kind.
Bytes everyKindOfRow() {
  datasnap::RowWriter w;
  w.writeNull();
  w.writeInteger(0);
  w.writeInteger(-129);
  w.writeInteger(INT64_MAX);
  w.writeBoolean(true);
  w.writeDouble(-2.5);
  w.writeSingle(1.25f);
  w.writeString(u"Latin-1 \u00e9");
  w.writeString(u"wide \u20ac text");
  w.writeDecimal(u"12.50");
  w.writeBytes(Bytes{1, 2, 3});
  w.writeBytes(Bytes(300, 0x5A));
  w.writeDate({2024, 2, 29});
  w.writeTime({45296789});
  w.writeTimeStamp({1700000000123});
  w.writeJson(R"({"a":[1,2]})");
  w.writeCallback();
  return w.takeBytes();
}

// One string of 3000 characters, far longer than the 1024 passed to this writer.
Bytes longStringRow() {
  datasnap::RowWriter w(1024);
  w.writeString(std::u16string(3000, u'x'));
  return w.takeBytes();
}

// One value from each scalar constructor, followed by two arrays.
std::vector<datasnap::Variant> sampleVariants() {
  using datasnap::Variant;
  using datasnap::VarType;
  std::vector<Variant> out = {
      Variant::empty(),        Variant::smallInt(-2),        Variant::integer(70000),   Variant::single(0.5f),
      Variant::real(-1e300),   Variant::currency(123450000), Variant::date(45000.5),    Variant::oleStr(u"caf\u00e9"),
      Variant::error(-1),      Variant::boolean(true),       Variant::shortInt(-5),     Variant::byte(200),
      Variant::word(60000),    Variant::longWord(4000000000u), Variant::int64(-1),
      Variant::byteArray(Bytes{0xBD, 0xE0, 0x19, 0x96}),
  };
  // Two-dimensional Integer array whose 16 packed bytes all hold 7.
  datasnap::VariantArray grid;
  grid.elementType = VarType::Integer;
  grid.bounds = {{0, 1}, {1, 2}};
  grid.packed = Bytes(16, 7);
  out.push_back(Variant::array(grid));
  datasnap::VariantArray mixed;
  mixed.elementType = VarType::Variant;
  mixed.bounds = {{0, 2}};
  // The third element is the grid array itself, so this array nests one array inside another.
  mixed.elements = {Variant::null(), Variant::oleStr(u"x"), Variant::array(grid)};
  out.push_back(Variant::array(mixed));
  return out;
}

// One list with a single parameter and one with four parameters, one of them null.
std::vector<std::vector<datasnap::ClientParam>> sampleParamLists() {
  using datasnap::ClientParam;
  using datasnap::Variant;
  return {
      {ClientParam{u"ID", Variant::integer(42), 3, 1, 0, 0, 0}},
      {ClientParam{u"NAME", Variant::oleStr(u"Ana"), 1, 1, 50, 0, 0},
       ClientParam{u"WHEN", Variant::date(45000.25), 11, 1, 0, 0, 0},
       ClientParam{u"TOTAL", Variant::currency(1234500), 7, 3, 0, 18, 2},
       ClientParam{u"NOTE", Variant::null(), 16, 2, 0, 0, 0}},
  };
}

// One request of each kind the encoder takes; the connect request must stay first, because
// sampleSessions reads it as requests[0].
std::vector<datasnap::Request> sampleRequests(const Bytes& row) {
  using namespace datasnap;
  ConnectRequest connect;
  connect.properties = {{u"DriverName", u"DataSnap"}, {u"DSAuthenticationUser", u"user"},
                        {u"DSAuthenticationPassword", u"secret"}, {u"CommunicationProtocol", u"tcp/ip"}};
  ExecuteInputs withRow;
  withRow.row = row;
  ExecuteInputs withParameters;
  // A single default ParameterInfo, so this request carries a parameter section as well as the
  // row.
  withParameters.parameters = std::vector<ParameterInfo>{ParameterInfo{}};
  withParameters.row = row;
  return {
      connect,
      PrepareRequest{-1, false, u"DataSnap.ServerMethod", u"TFuzzMethods.EchoString", std::nullopt},
      ExecutePreparedRequest{0, withRow},
      ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}},
      ExecuteUnpreparedRequest{-1, true, u"DataSnap.ServerMethod", u"TFuzzMethods.EchoStream", withParameters},
      CommandCloseRequest{0},
      ReaderCloseRequest{1, 0},
      NextRequest{1, 0, 0},
      MoreBlobRequest{0, 1, 0, 1, false, 0},
      NextResultRequest{0},
      TxBeginRequest{2},
      TxEndRequest{true, 1},
      VendorPropertyRequest{u"ProductName"},
      InvocationMetadata{RawBlock{3, {1, 2, 3}, true, false}},
      DisconnectRequest{0},
  };
}

// Requests are joined back to back with no handshake bytes in front.
Bytes encodeAll(const std::vector<datasnap::Request>& requests) {
  Bytes out;
  for (const auto& r : requests) {
    const Bytes b = datasnap::encodeRequest(r);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// A prepared execute of the given handle whose input row is row.
Bytes executeWith(std::int64_t handle, const Bytes& row) {
  datasnap::ExecuteInputs inputs;
  inputs.row = row;
  return datasnap::encodeRequest(datasnap::ExecutePreparedRequest{handle, inputs});
}

Bytes prepare(std::u16string text) {
  return datasnap::encodeRequest(
      datasnap::PrepareRequest{-1, false, u"DataSnap.ServerMethod", std::move(text), std::nullopt});
}

// A JSON object whose data member is a block of the given length; sampleSessions passes the
// negated size of the bytes.
Bytes dataChunk(std::int64_t length, const Bytes& bytes) {
  datasnap::JsonWriter w;
  w.beginObject().key("data").block(length, bytes, true).endObject();
  return w.take();
}

// Conversations with the fuzz server's TFuzzMethods, as a Delphi client would hold them.
std::vector<Bytes> sampleSessions() {
  using namespace datasnap;
  // Every session except the last one starts with the handshake's kFilterQuery bytes and then the
  // connect request.
  const Bytes hello(kFilterQuery.begin(), kFilterQuery.end());
  // Built with an empty row; only the connect request and, in the last session, the whole list are
  // used.
  const std::vector<Request> requests = sampleRequests({});
  const Bytes connect = encodeRequest(requests[0]);
  // rowOf turns the arguments that a lambda writes into an execute row.
  auto rowOf = [](auto write) {
    RowWriter w;
    write(w);
    w.writeNull();  // the return value's slot
    return w.takeBytes();
  };
  // A stream value whose rest the server pulls with more_blob.
  RowWriter big(1024);
  // 2500 bytes in a writer built with 1024 leave 2500 - 1024 = 1476 bytes, which the data chunk
  // below carries.
  big.writeBytes(Bytes(2500, 0x33));
  big.writeNull();
  const Bytes bigRow = big.takeBytes();
  const Bytes rest(2500 - 1024, 0x33);
  // The sessions cover an echo call, several echo calls on handles 0 to 3, a stream with
  // more_blob, a table read with next and close plus a failing call, metadata and DSAdmin calls,
  // denied and limited connects, and connect followed by every request.
  return {
      join({hello, connect, prepare(u"TFuzzMethods.EchoString"),
            executeWith(0, rowOf([](RowWriter& w) { w.writeString(u"hello \u20ac"); })),
            encodeRequest(CommandCloseRequest{0}), encodeRequest(DisconnectRequest{0})}),
      join({hello, connect, prepare(u"TFuzzMethods.EchoVariant"),
            executeWith(0, rowOf([](RowWriter& w) {
              w.writeBytes(*variantToStream(Variant::oleStr(u"v")));
            })),
            prepare(u"TFuzzMethods.EchoTimeStamp"),
            executeWith(1, rowOf([](RowWriter& w) { w.writeTimeStamp({1700000000123}); })),
            prepare(u"TFuzzMethods.EchoInt64"), executeWith(2, rowOf([](RowWriter& w) { w.writeInteger(-7); })),
            prepare(u"TFuzzMethods.EchoDouble"), executeWith(3, rowOf([](RowWriter& w) { w.writeDouble(0.1); }))}),
      join({hello, connect, prepare(u"TFuzzMethods.EchoStream"), executeWith(0, bigRow),
            dataChunk(-static_cast<std::int64_t>(rest.size()), rest), encodeRequest(MoreBlobRequest{0, 1, 0, 1, false, 0}),
            encodeRequest(MoreBlobRequest{0, 1, 0, 1, false, 0})}),
      join({hello, connect, prepare(u"TFuzzMethods.Table"), executeWith(0, rowOf([](RowWriter&) {})),
            encodeRequest(NextRequest{1, 0, 0}), encodeRequest(ReaderCloseRequest{1, 0}), prepare(u"TFuzzMethods.Fail"),
            executeWith(1, {})}),
      join({hello, connect, encodeRequest(ExecuteUnpreparedRequest{-1, false, u"Dbx.MetaData", u"GetDatabase", {}}),
            prepare(u"DSAdmin.ListClasses"), executeWith(1, rowOf([](RowWriter&) {})),
            prepare(u"DSAdmin.GetPlatformName"), executeWith(2, rowOf([](RowWriter&) {}))}),
      join({hello, encodeRequest(ConnectRequest{{{u"DSAuthenticationUser", u"denied"}}}),
            encodeRequest(ConnectRequest{{{u"DSAuthenticationUser", u"limited"}}}), prepare(u"TFuzzMethods.Fail"),
            executeWith(0, {}), encodeRequest(TxBeginRequest{1}), encodeRequest(VendorPropertyRequest{u"x"})}),
      join({encodeRequest(requests[0]), encodeAll(requests)}),
  };
}

// Seeds built with the project's own writers, so each target starts from well-formed input as well
// as from captured input.
void seedOwnMessages(Corpus& corpus) {
  const Bytes row = everyKindOfRow();
  corpus.add("row_codec", "own", row);
  corpus.add("row_codec", "own", longStringRow());
  for (const auto& request : sampleRequests(row)) corpus.add("request_parser", "own", datasnap::encodeRequest(request));
  // message_reader gets every sample request back to back without a handshake, behind leading byte
  // 0x10.
  corpus.add("message_reader", "own", prefixed(0x10, encodeAll(sampleRequests(row))));
  for (const Bytes& session : sampleSessions()) {
    corpus.add("dispatcher", "own", prefixed(0x00, session));
    // Each session also goes to the dispatcher behind 0x07 and to message_reader behind 0xC0.
    corpus.add("dispatcher", "own-pieces", prefixed(0x07, session));
    corpus.add("message_reader", "own", prefixed(0xC0, session));
  }
  for (const auto& variant : sampleVariants()) {
    // A sample value that variantToStream cannot write adds no seed.
    if (auto stream = datasnap::variantToStream(variant)) corpus.add("variant_stream", "own", *stream);
  }
  for (const auto& params : sampleParamLists()) {
    if (auto stream = datasnap::variantToStream(datasnap::packClientParams(params))) {
      corpus.add("client_params", "own", *stream);
      // The same stream also seeds variant_stream, so that target starts from a packed parameter
      // list as well.
      corpus.add("variant_stream", "params", *stream);
    }
  }
}

// ---- Data packets ------------------------------------------------------------------------------------------

// A delta of the packet's first rows: an insert, a modification and a delete.
std::optional<datapacket::DataPacket> deltaOf(const datapacket::DataPacket& packet) {
  // Without two rows and metadata there is nothing to build the three changes from.
  if (packet.rows.size() < 2 || !packet.includesMetadata) return std::nullopt;
  try {
    datapacket::DeltaBuilder builder(packet.metadata);
    // Row 0 is inserted, then changed into row 1, and row 1 is removed, giving one change of each
    // kind.
    builder.insert(packet.rows[0]);
    builder.modify(packet.rows[0], packet.rows[1]);
    builder.remove(packet.rows[1]);
    return builder.packet();
  } catch (const datapacket::DataPacketError&) {
    return std::nullopt;
  }
}

void seedPackets(Corpus& corpus, const fs::path& fixtures) {
  std::vector<fs::path> files;
  // Walks datapackets recursively and sorts the paths, so the seed numbering stays the same from
  // run to run.
  for (const auto& entry : fs::recursive_directory_iterator(fixtures / "datapackets")) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    // Seeds are named by stem, so files with the same stem in different folders share a counter
    // and get consecutive numbers.
    const std::string name = file.stem().string();
    const Bytes bytes = readFile(file);
    if (file.extension() == ".xml") {
      corpus.add("xml_packet", name, bytes);
      // An XML file with "delta" in its name also seeds delta_reader; files that are neither .xml
      // nor .cds are skipped.
      if (name.find("delta") != std::string::npos) corpus.add("delta_reader", name, bytes);
      continue;
    }
    if (file.extension() != ".cds") continue;
    corpus.add("binary_packet", name, bytes);
    // A packet of up to 4096 bytes is also wrapped as a byte-array variant stream for
    // variant_stream.
    if (bytes.size() <= 4096) {
      corpus.add("variant_stream", "packet-" + name, *datasnap::variantToStream(datasnap::Variant::byteArray(bytes)));
    }
    try {
      // A packet that fails to read is reported on stderr and gives no delta seeds; its
      // binary_packet seed has already been written.
      const auto packet = datapacket::readDataPacket(bytes);
      if (auto delta = deltaOf(packet)) {
        // The delta goes to delta_reader as binary and as XML, and to binary_packet as binary.
        corpus.add("delta_reader", name, datapacket::writeDataPacket(*delta));
        corpus.add("delta_reader", name + "-xml", bytesOf(datapacket::writeXmlPacket(*delta)));
        corpus.add("binary_packet", name + "-delta", datapacket::writeDataPacket(*delta));
      }
    } catch (const datapacket::DataPacketError& error) {
      std::cerr << "seed: " << file << ": " << error.what() << "\n";
    }
  }
}

// ---- SQL and registry files --------------------------------------------------------------------------------

void seedSql(Corpus& corpus, const fs::path& sourceDir) {
  // Hand-written statements with quoted names, markers inside strings and comments, "::" casts,
  // unusual name characters, and a "?" next to a marker.
  for (const char* text : {
           "select * from items where id = :id and name like :\"Name Part\"",
           "update t set a = :a, b = ':not a marker' /* :nor this */ where c = :c -- :or this\nand d = :d",
           "select cast(x as time) from t where s = 'a::b' and t = :a::integer and u = :`odd name`",
           "execute procedure p(:in$1, :in_2, :\u00e7\u00e3o)",
           "select \"col:x\" from \"table\" where k = ? and :k = k",
       }) {
    corpus.add("sql_params", "own", bytesOf(text));
  }
  // Paths are relative to the source tree; a file that cannot be read gives no seeds.
  for (const char* file : {"db/schema.sql", "db/generate-data.sql"}) {
    const Bytes sql = readFile(sourceDir / file);
    // One statement per seed keeps them short.
    std::size_t start = 0;
    // Each piece runs up to and including its ';', and the last piece ends at the final byte even
    // without one: "a;b" gives "a;" and "b".
    for (std::size_t i = 0; i < sql.size(); ++i) {
      if (sql[i] == ';' || i + 1 == sql.size()) {
        corpus.add("sql_params", "db", Bytes(sql.begin() + static_cast<std::ptrdiff_t>(start),
                                             sql.begin() + static_cast<std::ptrdiff_t>(i + 1)));
        start = i + 1;
      }
    }
  }
}

// One registry file with values of several type codes, including an unknown one, an empty value
// name, and a name that holds a quote and a backslash.
void seedRegFiles(Corpus& corpus) {
  settings::RegFile file;
  auto& key = file.findOrAdd("HKEY_CURRENT_USER\\Software\\Orbenza\\Database");
  key.set("Servidor", {1, {'s', 0, 'r', 0, 'v', 0, 0, 0}});
  key.set("Conexao", {4, {1, 0, 0, 0}});
  key.set("Senha", {3, Bytes(40, 0xA5)});
  key.set("", {1, {'d', 0, 0, 0}});
  key.set("Quoted \"name\"\\", {2, {'%', 0, 'P', 0, '%', 0, 0, 0}});
  key.set("Multi", {7, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}});
  key.set("Odd", {0x1234, {9}});
  file.findOrAdd("HKEY_CURRENT_USER\\Software\\BrevantDataSnap").set("Counter", {1, {'7', 0, 0, 0}});
  const std::string text = settings::formatRegFile(file);
  corpus.add("reg_file", "own", bytesOf(text));
  // The same as regedit writes it: UTF-16LE with its byte-order mark and CRLF line ends.
  Bytes utf16{0xFF, 0xFE};
  // Each char becomes its byte followed by a zero, and each newline gets a CR before it: "a\n"
  // gives FF FE 61 00 0D 00 0A 00.
  for (const char c : text) {
    if (c == '\n') utf16.insert(utf16.end(), {'\r', 0});
    utf16.insert(utf16.end(), {static_cast<std::uint8_t>(c), 0});
  }
  corpus.add("reg_file", "utf16", utf16);
}

}  // namespace

// Takes exactly one argument, the corpus folder, and returns 2 otherwise; the fixture and source
// paths are fixed at build time.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: brevant_fuzz_seed <corpus folder>\n";
    return 2;
  }
  const fs::path fixtures(BREVANT_FIXTURES_DIR);
  const fs::path sourceDir(BREVANT_SOURCE_DIR);
  Corpus corpus{fs::path(argv[1])};
  seedCaptures(corpus, fixtures);
  seedOwnMessages(corpus);
  seedPackets(corpus, fixtures);
  seedSql(corpus, sourceDir);
  seedRegFiles(corpus);
  // Counts come from written(), so seeds dropped as empty or oversized are not included.
  for (const auto& [target, count] : corpus.written()) std::cout << target << ": " << count << " seeds\n";
  return 0;
}
