// The whole path a client takes: the server on a free loopback port with the demo database behind its
// modules, the client library speaking the DataSnap protocol as TDSProviderConnection does, and
// datasnap-cli on top of it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "app/DatabaseSettings.h"
#include "app/ServerContainerUnit1.h"
#include "app/exception_report.h"
#include "catalogue_fixture.h"
#include "datapacket/binary_writer.h"
#include "datapacket/delta.h"
#include "datasnap/client/datasnap_client.h"
#include "settings/account_settings.h"
#include "settings/registry_reader.h"
#include "settings/text_encoding.h"
#include "support/fake_secret_protector.h"
#include "support/memory_registry.h"
#include "tools/datasnap_cli/cli_command.h"

namespace brevant::testing {
namespace {

namespace dp = datapacket;
using datasnap::client::DataSnapClient;
using datasnap::client::RemoteException;

class Reports final : public app::ExceptionHandler {
 public:
  void showException(const std::string& text) override { ADD_FAILURE() << "module creation failed: " << text; }
};

class EndToEndTest : public CatalogueTest {
 protected:
  // Order matters here: the base fixture must succeed before the database is taken, the exception
  // handler is installed before the container exists, and every setting and account is written
  // before the container is built from registry_ and accounts_.
  void SetUp() override {
    CatalogueTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    useOwnDatabase();
    if (HasFatalFailure()) return;
    app::setExceptionHandler(reports_);
    const std::string location = database().location();
    const auto key = registry_.openOrCreateKey(app::kDatabaseSettingsKey);
    // In server mode the location is split at its first colon into the host and the database path,
    // and Conexao is 1; the embedded branch below stores Conexao 0 and the whole location as
    // BancoDados.
    if (GetParam() == Mode::Server) {
      const std::size_t colon = location.find(':');
      settings::writeInteger(*key, "Conexao", 1);
      settings::writeString(*key, "Servidor", location.substr(0, colon));
      settings::writeString(*key, "BancoDados", location.substr(colon + 1));
    } else {
      settings::writeInteger(*key, "Conexao", 0);
      settings::writeString(*key, "BancoDados", location);
    }
    // An empty password from place() is replaced with a fixed one. The server account written next
    // is the one client() and cli() log in with, so cli's password argument only fails when it
    // differs from it.
    accounts_.setDatabaseAccount(place().userName(), place().password().empty() ? "quiltbark" : place().password());
    accounts_.setServerAccount("admin", "segredo");
    // Port 0 is passed and every connection below asks container_->port() for the port actually in
    // use, so modes running at the same time never collide on a port.
    container_ = std::make_unique<app::TServerContainer1>(registry_, accounts_, 0);
  }

  // The container goes first, so the server stops while the handler is still installed and before
  // the base fixture releases the database behind it.
  void TearDown() override {
    container_.reset();
    app::setExceptionHandler(nullptr);
    CatalogueTest::TearDown();
  }

  // Each call opens a separate session already logged in with the server account; the caller owns
  // it and may disconnect it.
  std::unique_ptr<DataSnapClient> client() {
    auto c = DataSnapClient::open("127.0.0.1", container_->port());
    c->connect({u"admin", u"segredo"});
    return c;
  }

  // datasnap-cli in this process, the password given on its standard input.
  int cli(std::vector<std::string> args, const std::string& password = "segredo") {
    // Both streams are emptied so each call's output can be read on its own; otherwise results of
    // earlier calls would stay in front.
    out.str({});
    err.str({});
    // The connection options and user always come first, then the caller's command and arguments.
    std::vector<std::string> all = {"--host", "127.0.0.1", "--port", std::to_string(container_->port()), "-u", "admin"};
    all.insert(all.end(), args.begin(), args.end());
    // The prompt callback ignores the prompt text and always answers with the given password, as
    // if typed on standard input.
    tools::CliConsole console{out, err, [&](std::string_view) { return std::optional<std::string>(password); }};
    // Returns the program's exit code: the tests below expect 0 on success, 1 on a remote or login
    // error and 2 on an incomplete command line.
    return tools::runDataSnapCli(all, console);
  }

  // Splits the captured output on line feeds and drops a trailing carriage return from each line,
  // so "a\r\nb\n" becomes {"a", "b"} and CRLF and LF output compare the same.
  std::vector<std::string> outputLines() const {
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }

  std::uint16_t serverPort() const { return container_->port(); }

  // The remote message arrives as UTF-16; converting it to UTF-8 lets it be compared with narrow
  // string literals.
  static std::string remoteMessage(const RemoteException& error) { return settings::utf16ToUtf8(error.error().message); }

  // Public so the tests can read what the last cli() call printed; cli() refills both.
  std::ostringstream out, err;

 private:
  std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
  MemoryRegistry registry_;
  FakeSecretProtector protector_;
  // Members are built in declaration order, so registry_ and protector_ already exist when
  // accounts_ is given references to them.
  settings::AccountSettings accounts_{registry_, protector_};
  std::unique_ptr<app::TServerContainer1> container_;
};

TEST_P(EndToEndTest, AClientOpensEveryProviderPagesRunsSqlAndAppliesChanges) {
  const auto session = client();
  const std::u16string names = session->getProviderNames();
  std::vector<std::u16string> providers;
  // Splits the comma-separated list: each pass takes the text up to the next comma, and the pass
  // that finds no comma takes the rest and ends the loop, so "A,B" yields "A" and "B".
  for (std::size_t start = 0; start <= names.size();) {
    const std::size_t comma = names.find(u',', start);
    providers.push_back(names.substr(start, comma == std::u16string::npos ? std::u16string::npos : comma - start));
    if (comma == std::u16string::npos) break;
    start = comma + 1;
  }
  ASSERT_EQ(providers.size(), 13u);
  for (const std::u16string& provider : providers) {
    SCOPED_TRACE(settings::utf16ToUtf8(provider));
    try {
      // A count of -1 with options 1; every reply's decoded rows must match the count the server
      // reports in recsOut.
      const auto reply = session->getRecords(provider, -1, 1, u"", Variant::null(), Variant());
      const dp::DataPacket packet = decodePacket(reply.packet);
      EXPECT_EQ(packet.rows.size(), static_cast<std::size_t>(reply.recsOut));
      EXPECT_FALSE(packet.metadata.fields.empty());
    } catch (const RemoteException& error) {
      // Only the providers without a statement of their own, and the one without a connection, refuse.
      const std::string message = remoteMessage(error);
      if (provider == u"Prov_Devolucao") {
        EXPECT_EQ(message, "Remote error: SQLConnection property required for this operation");
      } else {
        EXPECT_TRUE(provider == u"Prov_Sql_ConsGerencia" || provider == u"Prov_SQLD_VendAno") << message;
        EXPECT_EQ(message, "Remote error: Missing query, table name or procedure name");
      }
    }
  }

  // Paging through a result of several large packets, with a statement of the client's own.
  const auto total = std::get<std::int64_t>(query("select count(*) from pedidos").at(0).at(0));
  std::int64_t rows = 0;
  std::optional<dp::Metadata> metadata;
  std::size_t largest = 0;
  // Only the first request sends options 1 and the statement; later ones send options 0 and no
  // text, fetching the next 700 rows. Later packets are decoded with the first packet's metadata.
  // With 1500 rows the replies hold 700, 700 and 100, and the loop stops at the short one.
  for (std::int32_t options = 1;; options = 0) {
    const auto reply = session->getRecords(u"Prov_Sql_ConsGerencia", 700, options,
                                           options ? u"select * from pedidos" : u"", Variant::null(), Variant());
    largest = std::max(largest, reply.packet.asArray().packed.size());
    const dp::DataPacket packet = decodePacket(reply.packet, metadata ? &*metadata : nullptr);
    if (!metadata) metadata = packet.metadata;
    rows += reply.recsOut;
    if (reply.recsOut < 700) break;
  }
  EXPECT_EQ(rows, total);
  // At least one packet must exceed 30 KiB, so paging is tested across large packets.
  EXPECT_GT(largest, 30u * 1024u);

  // A change set: an insert, an update and a delete on the employees.
  const auto opened = session->getRecords(u"DataSetProvider2", -1, 1, u"", Variant::null(), Variant());
  const dp::DataPacket employees = decodePacket(opened.packet);
  // Two rows are needed: the first is renamed, the second deleted.
  ASSERT_GE(employees.rows.size(), 2u);
  dp::DeltaBuilder delta(employees.metadata);
  // The inserted row gives its three values in the order of the packet's fields.
  delta.insert(dp::Row{}.add(std::int64_t{950}).add(std::string("PELA REDE")).add(std::string("abc")));
  dp::Row renamed = employees.rows[0];
  renamed.cells[1] = dp::Cell::of(std::string("RENOMEADO PELA REDE"));
  // The original row goes with the changed one so the server can find the record it updates.
  delta.modify(employees.rows[0], renamed);
  delta.remove(employees.rows[1]);
  // The change set is written as a data packet and sent as a byte array; success is a zero error
  // count and a null error packet.
  const auto applied = session->applyUpdates(u"DataSetProvider2", Variant::byteArray(dp::writeDataPacket(delta.packet())),
                                             0, Variant());
  EXPECT_EQ(applied.errorCount, 0);
  EXPECT_TRUE(applied.errors.isNull());
  // Two matching names prove the insert and the update both reached the table.
  EXPECT_EQ(std::get<std::int64_t>(
                query("select count(*) from funcionarios where nome in ('PELA REDE', 'RENOMEADO PELA REDE')").at(0).at(0)),
            2);
  // The deleted row's key is read as a 64-bit cell and narrowed to a 32-bit parameter; no row with
  // that key may remain.
  EXPECT_TRUE(query("select 1 from funcionarios where id_funcionario = ?",
                    {static_cast<std::int32_t>(std::get<std::int64_t>(employees.rows[1].cells[0].value))})
                  .empty());

  // The error reply leaves the session usable.
  EXPECT_THROW(session->getRecords(u"Prov_SqlTodososCliientes", -1, 1, u"select 1 from rdb$database", Variant::null(),
                                   Variant()),
               RemoteException);
  EXPECT_EQ(session->echoString(u"ainda aqui"), u"ainda aqui");
  session->disconnect();
}

TEST_P(EndToEndTest, TheDiagnosticClientShowsWhatTheServerAnswers) {
  // The UTF-8 bytes must come back unchanged, followed by a line feed.
  ASSERT_EQ(cli({"echo", "ol\xc3\xa1"}), 0) << err.str();
  EXPECT_EQ(out.str(), "ol\xc3\xa1\n");
  ASSERT_EQ(cli({"reverse", "abc"}), 0) << err.str();
  EXPECT_EQ(out.str(), "cba\n");

  ASSERT_EQ(cli({"providers"}), 0) << err.str();
  // One provider per line, sorted, so DataSetProvider1 comes first.
  EXPECT_EQ(outputLines().size(), 13u);
  EXPECT_EQ(outputLines().front(), "DataSetProvider1");

  ASSERT_EQ(cli({"records", "Prov_Vendas", "--format", "csv"}), 0) << err.str();
  const auto csv = outputLines();
  ASSERT_EQ(csv.size(), 15u);  // the header and the 14 summary rows
  EXPECT_EQ(csv[0], "ID,DESCRICAO,TIPO,VALOR1,VALOR2,VALOR3,VALOR4,VALOR5");

  // Paged, limited, with a typed parameter; progress goes to standard error.
  ASSERT_EQ(cli({"records", "Prov_Clientes", "--param", "up:timestamp=2000-01-01 00:00", "--count", "7", "--packet", "3"}),
            0)
      << err.str();
  const auto table = outputLines();
  // A table output has two lines before its rows and ends with a count line.
  ASSERT_EQ(table.size(), 10u);  // header, rule, 7 rows, count
  EXPECT_EQ(table.back(), "(7 rows)");
  EXPECT_NE(err.str().find("datasnap-cli: 6 rows"), std::string::npos) << err.str();

  // The client's statement uses a named marker filled by a typed parameter; JSON output is an
  // array of objects keyed by column name.
  ASSERT_EQ(cli({"records", "Prov_SQLD_VendAno", "--sql", "select id_funcionario, nome from funcionarios where id_funcionario = :id",
                 "--param", "id:integer=1", "--format", "json"}),
            0)
      << err.str();
  EXPECT_TRUE(out.str().starts_with("[\n  {\"ID_FUNCIONARIO\":1,\"NOME\":")) << out.str();

  ASSERT_EQ(cli({"params", "DataSetProvider1"}), 0) << err.str();
  const auto params = outputLines();
  ASSERT_EQ(params.size(), 6u);
  // The third line starts with the parameter name INI padded to a column, then a type name
  // beginning ftD.
  EXPECT_EQ(params[2].substr(0, 11), "INI     ftD");

  // An execute command with an untyped parameter prints only "Done." on success.
  ASSERT_EQ(cli({"execute", "Prov_Sql_ConsGerencia", "--sql", "update funcionarios set senha = :s where id_funcionario = 0",
                 "--param", "s=x"}),
            0)
      << err.str();
  EXPECT_EQ(out.str(), "Done.\n");

  // Refusals exit with 1 and print the remote message on standard error behind the program's name;
  // a wrong password fails the same way at login, and a records command without a provider exits
  // with 2.
  EXPECT_EQ(cli({"records", "Prov_SqlTodososCliientes", "--sql", "select 1 from rdb$database"}), 1);
  EXPECT_EQ(err.str(), "datasnap-cli: Remote error: CommandText changes are not allowed\n");
  EXPECT_EQ(cli({"providers"}, "errada"), 1);
  EXPECT_NE(err.str().find("Authentication manager rejected user credentials"), std::string::npos) << err.str();
  EXPECT_EQ(cli({"records"}), 2);
}

// Runs the built executable through the shell with the password piped to its standard input and
// both streams sent to a file.
TEST_P(EndToEndTest, TheProgramReadsThePasswordFromStandardInput) {
  // One file per mode: ctest runs the modes at once.
  const std::string output = ::testing::TempDir() + "prov-cli-output-" +
                             (GetParam() == Mode::Server ? "server" : "embedded") + ".txt";
  // Each mode writes its own file, so modes that run at once never share one.
  const std::string command = "printf 'segredo\\n' | '" + std::string(DATASNAP_CLI_EXECUTABLE) +
                              "' --host 127.0.0.1 --port " + std::to_string(serverPort()) +
                              " -u admin records Prov_Marca --format csv > '" + output + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream in(output);
  std::string header;
  std::getline(in, header);
  // The CSV lines end in CRLF, and getline leaves the carriage return in place.
  EXPECT_EQ(header, "SOMA,MARCA\r");
  std::remove(output.c_str());
}

// Instantiates every test above once for each catalogue mode, which GetParam() reports.
BREVANT_CATALOGUE_MODES(EndToEndTest);

}  // namespace
}  // namespace brevant::testing
