/*
 * Implements datasnap-cli. CLI11 parses the connection options and one subcommand, the password is
 * read only after parsing succeeds, and a client from the connector is connected and driven with
 * one call per subcommand. Parameters given as --param text become a packed client parameter list
 * in requestParams, either as given or merged into the list the provider reports. fetchRecords
 * fetches rows packet by packet and hands them to a record writer, while parameter lists print as
 * a table. Usage mistakes exit with 2, and server and other errors with 1.
 */
#include "tools/datasnap_cli/cli_command.h"

#include <CLI/CLI.hpp>

#include <cmath>
#include <cstdio>
#include <system_error>

#include "datapacket/binary_reader.h"
#include "datapacket/data_packet_error.h"
#include "datapacket/values.h"
#include "datasnap/wire/client_params.h"
#include "settings/ascii_case.h"
#include "settings/text_encoding.h"
#include "tools/datasnap_cli/record_output.h"

namespace brevant::tools {
namespace {

using datasnap::ClientParam;
using datasnap::Variant;
using datasnap::client::DataSnapClient;
namespace dp = datapacket;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadUse = 2;
// These are option flags for getRecords: kMetadata asks for the field descriptions with the first
// packet, and kReset closes the provider's open dataset.
constexpr std::int32_t kMetadata = 1;
constexpr std::int32_t kReset = 2;
// Each --param is sent with the input direction, typed ftString unless NAME:TYPE names another
// type.
constexpr std::int32_t kInput = 1;
constexpr std::int32_t kString = 1;  // ftString

class BadUse : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct FieldTypeName {
  const char* name;
  std::int32_t type;
};
// Parameter types a --param may name, as Delphi's TFieldType numbers them.
constexpr FieldTypeName kParamTypes[] = {
    {"string", 1},   {"smallint", 2}, {"integer", 3}, {"boolean", 5}, {"float", 6},      {"date", 9},
    {"time", 10},    {"datetime", 11}, {"widestring", 24}, {"largeint", 25}, {"timestamp", 36}, {"bcd", 37},
};

std::string typeName(std::int32_t type) {
  static constexpr const char* kNames[] = {
      "ftUnknown",   "ftString",     "ftSmallint", "ftInteger",    "ftWord",       "ftBoolean",  "ftFloat",
      "ftCurrency",  "ftBCD",        "ftDate",     "ftTime",       "ftDateTime",   "ftBytes",    "ftVarBytes",
      "ftAutoInc",   "ftBlob",       "ftMemo",     "ftGraphic",    "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle",
      "ftTypedBinary", "ftCursor",   "ftFixedChar", "ftWideString", "ftLargeint",  "ftADT",      "ftArray",
      "ftReference", "ftDataSet",    "ftOraBlob",  "ftOraClob",    "ftVariant",    "ftInterface", "ftIDispatch",
      "ftGuid",      "ftTimeStamp",  "ftFMTBcd",   "ftFixedWideChar", "ftWideMemo", "ftOraTimeStamp",
      "ftOraInterval", "ftLongWord", "ftShortint", "ftByte",       "ftExtended",   "ftConnection", "ftParams",
      "ftStream",    "ftTimeStampOffset", "ftObject", "ftSingle"};
  // The table's index is the TFieldType number, so 24 names ftWideString; numbers outside it print
  // as "ft#" and the number, e.g. ft#99.
  if (type >= 0 && static_cast<std::size_t>(type) < std::size(kNames)) return kNames[type];
  return "ft#" + std::to_string(type);
}

std::string directionName(std::int32_t type) {
  static constexpr const char* kNames[] = {"unknown", "input", "output", "input/output", "result"};
  // Numbers 0 to 4 have names; any other prints as the plain number.
  return type >= 0 && type <= 4 ? kNames[type] : std::to_string(type);
}

std::u16string utf16(const std::string& text) { return settings::utf8ToUtf16(text); }
std::string utf8(const std::u16string& text) { return settings::utf16ToUtf8(text); }

// NAME=VALUE or NAME:TYPE=VALUE; the value goes as text, typed as asked, and the server converts it.
ClientParam parseParam(const std::string& paramText, std::optional<std::int32_t>& explicitType) {
  // The first '=' splits name from value, so a value may itself contain '='; a missing or leading
  // '=' is bad use.
  const std::size_t equals = paramText.find('=');
  if (equals == std::string::npos || equals == 0) throw BadUse("--param wants NAME=VALUE or NAME:TYPE=VALUE: " + paramText);
  std::string name = paramText.substr(0, equals);
  explicitType.reset();
  // Only the part before '=' is searched for ':', so "id:integer=5" gives name id, type 3 and
  // value text 5.
  if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    const std::string type = name.substr(colon + 1);
    name.resize(colon);
    for (const FieldTypeName& known : kParamTypes) {
      // Type names match without regard to ASCII case, so INTEGER and Integer both give 3.
      if (settings::equalsIgnoringAsciiCase(type, known.name)) explicitType = known.type;
    }
    if (!explicitType) throw BadUse("unknown parameter type '" + type + "' (string, integer, float, bcd, date, time, timestamp, ...)");
  }
  ClientParam param;
  param.name = utf16(name);
  param.value = Variant::oleStr(utf16(paramText.substr(equals + 1)));
  param.dataType = explicitType.value_or(kString);
  param.paramType = kInput;
  return param;
}

bool sameName(const std::u16string& a, const std::u16string& b) {
  // Both names are converted to UTF-8 so that the ASCII case folding of the settings helper
  // applies.
  return settings::equalsIgnoringAsciiCase(utf8(a), utf8(b));
}

std::vector<ClientParam> decodeParams(const Variant& packed) {
  auto params = datasnap::unpackClientParams(packed);
  // An unreadable list is a server fault, not bad use, so it ends with exit code 1.
  if (!params) throw std::runtime_error("the server sent an unreadable parameter list");
  return params.value();
}

// With a statement of the client's own, its parameters are the ones given, in their order (they bind to
// its markers by position); otherwise the provider's own list, as FetchParams gets it, with the values set.
Variant requestParams(DataSnapClient& client, const std::u16string& provider, bool ownStatement,
                      const std::vector<std::string>& paramTexts) {
  // Without any --param a null Variant is sent and the provider's list is not fetched.
  if (paramTexts.empty()) return Variant::null();
  std::vector<ClientParam> given;
  std::vector<std::optional<std::int32_t>> types;
  // Every --param is parsed before the server is asked, so a malformed one fails without a round
  // trip.
  for (const std::string& paramText : paramTexts) {
    std::optional<std::int32_t> type;
    given.push_back(parseParam(paramText, type));
    types.push_back(type);
  }
  if (ownStatement) return datasnap::packClientParams(given);
  std::vector<ClientParam> params = decodeParams(client.getParams(provider, Variant()).first);
  for (std::size_t i = 0; i < given.size(); ++i) {
    ClientParam* target = nullptr;
    for (ClientParam& p : params) {
      // With duplicate names in the provider's list the last match wins, because the scan does not
      // stop at the first.
      if (sameName(p.name, given[i].name)) target = &p;
    }
    if (!target) throw BadUse(utf8(provider) + " has no parameter " + utf8(given[i].name));
    target->value = given[i].value;
    // The provider's declared type is kept unless the --param named one, and parameters not given
    // keep the values the provider reported.
    if (types[i]) target->dataType = *types[i];
  }
  return datasnap::packClientParams(params);
}

std::string oleDateText(double ole) {
  // An OLE date counts days from 1899-12-30 with the time of day as the fraction; 1.25 gives whole
  // 1 and 21,600,000 milliseconds, printed as 1899-12-31 06:00:00.
  const double whole = std::trunc(ole);
  // The fraction's magnitude is used, so -1.25 is six o'clock on 1899-12-29.
  const auto milliseconds = static_cast<std::int64_t>(std::llround(std::fabs(ole - whole) * 86'400'000.0));
  const dp::Date date{static_cast<std::int32_t>(whole) + dp::dateFromCivil({1899, 12, 30}).day};
  const dp::CivilDate civil = dp::civilFromDate(date);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", civil.year, civil.month, civil.day);
  std::string out = text;
  // A value with no time of day prints as the date alone; seconds are truncated, not rounded.
  if (milliseconds != 0) {
    std::snprintf(text, sizeof text, " %02lld:%02lld:%02lld", static_cast<long long>(milliseconds / 3'600'000),
                  static_cast<long long>(milliseconds / 60'000 % 60), static_cast<long long>(milliseconds / 1000 % 60));
    out += text;
  }
  return out;
}

std::string variantText(const Variant& value) {
  // Empty prints as nothing and Null as NULL, so an unset value stays distinct from a database
  // null.
  if (value.isEmpty()) return "";
  if (value.isNull()) return "NULL";
  if (value.isArray()) return "(array)";
  switch (value.type()) {
    case datasnap::VarType::OleStr: return utf8(value.asString());
    case datasnap::VarType::Date: return oleDateText(value.asDouble());
    case datasnap::VarType::Single:
    case datasnap::VarType::Double: {
      char text[64];
      // %.17g gives enough significant digits for any double to read back as the same value.
      std::snprintf(text, sizeof text, "%.17g", value.asDouble());
      return text;
    }
    case datasnap::VarType::Boolean: return value.asInteger() != 0 ? "true" : "false";
    // Currency holds the amount times 10000, so 123456 prints as 12.3456. Adding 10000 before
    // dropping the first digit pads the fraction to four places, e.g. -25000 gives -2.5000.
    case datasnap::VarType::Currency: return std::to_string(value.asInteger() / 10000) + "." +
                                             std::to_string(std::llabs(value.asInteger() % 10000) + 10000).substr(1);
    // Every remaining type, integers included, prints through asInteger.
    default: return std::to_string(value.asInteger());
  }
}

void showParams(std::ostream& out, const std::vector<ClientParam>& params) {
  std::vector<std::vector<std::string>> rows;
  for (const ClientParam& p : params) {
    rows.push_back({utf8(p.name), typeName(p.dataType), directionName(p.paramType), std::to_string(p.size),
                    std::to_string(p.precision), std::to_string(p.numericScale), variantText(p.value)});
  }
  writeTable(out, {"NAME", "TYPE", "DIRECTION", "SIZE", "PRECISION", "SCALE", "VALUE"}, rows);
}

struct RecordsRequest {
  std::u16string provider;
  std::u16string sql;
  Variant params;
  std::int64_t limit = -1;  // rows at most; -1 all
  std::int32_t packet = 1000;
  OutputFormat format = OutputFormat::Table;
};

void fetchRecords(DataSnapClient& client, const RecordsRequest& request, CliConsole& console) {
  const auto writer = makeRecordWriter(request.format, console.out);
  std::optional<dp::Metadata> metadata;
  std::int64_t total = 0;
  bool first = true;
  while (true) {
    std::int32_t asked = request.packet;
    // Each request is capped to the rows still wanted: with --count 2500 and a packet of 1000 the
    // calls ask 1000, 1000 and 500.
    if (request.limit >= 0) asked = static_cast<std::int32_t>(std::min<std::int64_t>(asked, request.limit - total));
    // Only the first call carries the metadata flag, the statement and the parameters; later calls
    // continue the dataset it opened.
    const auto reply = client.getRecords(request.provider, asked, first ? kMetadata : 0, first ? request.sql : u"",
                                         first ? request.params : Variant(), Variant());
    if (!reply.packet.isByteArray()) throw std::runtime_error("the server sent no data packet");
    // Later packets are read against the metadata taken from the first one.
    const dp::DataPacket packet = dp::readDataPacket(reply.packet.asArray().packed, metadata ? &*metadata : nullptr);
    if (first) {
      metadata = packet.metadata;
      writer->begin(*metadata);
    }
    writer->rows(packet.rows);
    total += static_cast<std::int64_t>(packet.rows.size());
    // Progress goes to the error stream so it stays out of the row output, and it is printed only
    // from the second packet on.
    if (!first) console.err << "datasnap-cli: " << total << " rows\n";
    first = false;
    // Fewer rows than asked means the server has no more; asked is 0 only with --count 0, and then
    // one call is made and the writer still gets begin and end.
    if (reply.recsOut < asked || asked == 0) break;
    if (request.limit >= 0 && total >= request.limit) {
      // Enough rows: the server's dataset is still open on the next one; a reset closes it.
      client.getRecords(request.provider, 0, kReset, u"", Variant(), Variant());
      break;
    }
  }
  writer->end();
}

OutputFormat formatNamed(const std::string& name) {
  // Any other name falls back to the table; the --format check already limits it to the three.
  if (name == "csv") return OutputFormat::Csv;
  if (name == "json") return OutputFormat::Json;
  return OutputFormat::Table;
}

}  // namespace

int runDataSnapCli(const std::vector<std::string>& args, CliConsole& console, const ClientConnector& connector) {
  CLI::App cli("The administrator's client for a Brevant DataSnap server.", "datasnap-cli");
  cli.require_subcommand(1);
  std::string host = "localhost";
  // capture_default_str puts these defaults into the help text.
  std::uint16_t port = 211;
  std::string user;
  cli.add_option("--host", host, "server name or address")->capture_default_str();
  cli.add_option("--port", port, "TCP port")->capture_default_str();
  cli.add_option("-u,--user", user, "user name (the password is read from standard input)")->required();

  std::string text;
  auto* echo = cli.add_subcommand("echo", "EchoString: the text back unchanged");
  echo->add_option("TEXT", text)->required();
  auto* reverse = cli.add_subcommand("reverse", "ReverseString: the text back reversed");
  reverse->add_option("TEXT", text)->required();
  auto* providers = cli.add_subcommand("providers", "The names of the exported providers");

  // These variables are shared by several subcommands; only one subcommand is parsed, so only its
  // values are used.
  std::string provider;
  std::string sql;
  std::vector<std::string> params;
  std::int64_t count = -1;
  std::int32_t packet = 1000;
  std::string format = "table";
  auto* records = cli.add_subcommand("records", "The rows a provider delivers");
  records->add_option("PROVIDER", provider)->required();
  records->add_option("--sql", sql, "a statement of your own (providers that accept one)");
  records->add_option("--param", params, "a parameter value, NAME=VALUE or NAME:TYPE=VALUE")->type_name("NAME=VALUE");
  records->add_option("--count", count, "at most this many rows")->check(CLI::NonNegativeNumber);
  records->add_option("--packet", packet, "rows per packet, as a client's PacketRecords")
      ->capture_default_str()
      ->check(CLI::PositiveNumber);
  records->add_option("--format", format, "table, csv or json")
      ->capture_default_str()
      ->check(CLI::IsMember({"table", "csv", "json"}));
  auto* paramsCommand = cli.add_subcommand("params", "A provider's parameter list");
  paramsCommand->add_option("PROVIDER", provider)->required();
  auto* execute = cli.add_subcommand("execute", "Runs a statement through a provider");
  execute->add_option("PROVIDER", provider)->required();
  execute->add_option("--sql", sql, "the statement")->required();
  execute->add_option("--param", params, "a parameter value, NAME=VALUE or NAME:TYPE=VALUE")->type_name("NAME=VALUE");

  // CLI11's vector parse takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    cli.parse(reversed);
  } catch (const CLI::ParseError& error) {
    const int code = cli.exit(error, console.out, console.err);
    return code == 0 ? kDone : kBadUse;
  }

  // Asked only after parsing succeeded, so --help and usage errors never wait for a password.
  const std::optional<std::string> password = console.readSecret("Password for " + user + ": ");
  if (!password) {
    console.err << "datasnap-cli: no password given on standard input\n";
    return kBadUse;
  }
  try {
    const std::unique_ptr<DataSnapClient> client = connector(host, port);
    datasnap::client::ConnectOptions options{utf16(user), utf16(*password)};
    options.hostName = utf16(host);
    options.port = utf16(std::to_string(port));
    client->connect(options);
    if (echo->parsed()) {
      console.out << utf8(client->echoString(utf16(text))) << '\n';
    } else if (reverse->parsed()) {
      console.out << utf8(client->reverseString(utf16(text))) << '\n';
    } else if (providers->parsed()) {
      const std::string names = utf8(client->getProviderNames());
      std::size_t start = 0;
      // The provider names arrive as one comma-separated string, printed one per line; an empty
      // string prints nothing and "A,B" prints A then B.
      while (start <= names.size() && !names.empty()) {
        const std::size_t comma = names.find(',', start);
        console.out << names.substr(start, comma == std::string::npos ? std::string::npos : comma - start) << '\n';
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (records->parsed()) {
      RecordsRequest request;
      request.provider = utf16(provider);
      request.sql = utf16(sql);
      // A non-empty --sql makes the parameters positional for that statement; otherwise they are
      // merged into the provider's own list.
      request.params = requestParams(*client, request.provider, !sql.empty(), params);
      request.limit = count;
      request.packet = packet;
      request.format = formatNamed(format);
      fetchRecords(*client, request, console);
    } else if (paramsCommand->parsed()) {
      const Variant list = client->getParams(utf16(provider), Variant()).first;
      if (list.isNull()) {
        console.out << provider << " has no parameters.\n";
      } else {
        showParams(console.out, decodeParams(list));
      }
    } else if (execute->parsed()) {
      // execute always binds the given parameters by position to its own statement.
      const Variant given = requestParams(*client, utf16(provider), true, params);
      const Variant outputs = client->executeProvider(utf16(provider), utf16(sql), given, Variant()).first;
      // A null result means the statement returned no output parameters.
      if (outputs.isNull()) {
        console.out << "Done.\n";
      } else {
        showParams(console.out, decodeParams(outputs));
      }
    }
    client->disconnect();
    return kDone;
  } catch (const BadUse& error) {
    console.err << "datasnap-cli: " << error.what() << '\n';
    return kBadUse;
  } catch (const datasnap::client::RemoteException& error) {
    // The server's own error message is shown instead of the exception's text.
    console.err << "datasnap-cli: " << utf8(error.error().message) << '\n';
    return kFailed;
  } catch (const std::exception& error) {
    console.err << "datasnap-cli: " << error.what() << '\n';
    return kFailed;
  }
}

}  // namespace brevant::tools
