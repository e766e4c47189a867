// TServerContainer1 and TServerMethods1 as clients meet them: authentication against the server account, the
// parameter lists of the published methods, EchoString and ReverseString, the provider operations, and a
// module whose creation fails because the database settings are missing.

#include <gtest/gtest.h>

#include <asio.hpp>

#include <mutex>

#include "app/DatabaseSettings.h"
#include "app/ServerContainerUnit1.h"
#include "app/exception_report.h"
#include "datasnap/client/datasnap_client.h"
#include "datasnap/wire/json_writer.h"
#include "support/fake_secret_protector.h"
#include "support/memory_registry.h"
#include "support/registry_under_test.h"
#include "wire_test_support.h"

namespace brevant::datasnap {
namespace {

using client::DataSnapClient;
using client::RemoteException;

// Collects every text the server reports through the exception handler, so a test can count the
// reports and read them after its calls.
class CollectedReports final : public app::ExceptionHandler {
 public:
  void showException(const std::string& text) override {
    // The lock lets reports arrive from the server's own threads while the test thread reads them.
    const std::lock_guard lock(mutex_);
    texts_.push_back(text);
  }
  std::vector<std::string> texts() const {
    // Returns a copy taken under the lock, so the caller can use it without holding the mutex.
    const std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  // Mutable so that the const texts() can still lock it.
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

// A container on a free port whose modules find no database settings (the business product's key is absent).
class ServerContainer : public ::testing::Test {
 protected:
  // Installs the collector before any container exists and sets the account that every connected()
  // client uses; a test that wants no account clears it before calling start().
  void SetUp() override {
    app::setExceptionHandler(reports_);
    accounts_.setServerAccount("demo", "s3cr3t");
  }
  void TearDown() override {
    // The container is destroyed while the collector is still installed, so anything reported as
    // its modules are freed still reaches the collector.
    container_.reset();
    app::setExceptionHandler(nullptr);
  }

  // Port 0 lets the container take a free port, which open() reads back through port(); each test
  // calls this itself so it can change the registry or the accounts first.
  void start() { container_ = std::make_unique<app::TServerContainer1>(registry_, accounts_, 0); }

  // Opens a connection without authenticating; the tests of the connect step use it directly.
  std::unique_ptr<DataSnapClient> open() { return DataSnapClient::open("127.0.0.1", container_->port()); }
  std::unique_ptr<DataSnapClient> connected() {
    auto c = open();
    // Throws RemoteException if the account is refused, so a test built on connected() fails at
    // once when the account is wrong.
    c->connect({u"demo", u"s3cr3t"});
    return c;
  }

  brevant::testing::MemoryRegistry registry_;
  brevant::testing::FakeSecretProtector protector_;
  // Declared after registry_ and protector_ because it is built from both, and members are
  // initialised in declaration order.
  settings::AccountSettings accounts_{registry_, protector_};
  // Held by a shared_ptr because it is handed to setExceptionHandler while the fixture keeps its
  // own pointer to read the texts.
  std::shared_ptr<CollectedReports> reports_ = std::make_shared<CollectedReports>();
  std::unique_ptr<app::TServerContainer1> container_;
};

TEST_F(ServerContainer, EchoStringAndReverseStringOverTheTable) {
  start();
  std::u16string large;
  // Each piece is five UTF-16 code units, since the emoji takes two, so the loop stops at exactly
  // 102400 units after 20480 pieces.
  for (std::size_t i = 0; large.size() < 102400; ++i) large += (i % 3 == 0) ? u"ação " : u"€Ω😀 ";
  struct Case {
    const char* name;
    std::u16string value;
    std::u16string reversed;
  };
  // The expected reversals reverse code units, not characters; the 100 KB case builds its
  // expectation with rbegin and rend over the same units.
  const std::vector<Case> cases = {
      {"empty", u"", u""},
      {"ASCII", u"abc", u"cba"},
      {"accents", u"ação", u"oãça"},
      {"above U+00FF", u"€ and Ω", u"Ω dna €"},
      {"outside the BMP", u"a\U0001F600b", std::u16string{u'b', 0xDE00, 0xD83D, u'a'}},  // the pair comes out swapped
      {"100 KB", large, std::u16string(large.rbegin(), large.rend())},
  };
  // One session serves every case, so its module is created once for all of them; that is why a
  // single report is expected below.
  auto c = connected();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(c->echoString(k.value), k.value);
    EXPECT_EQ(c->reverseString(k.value), k.reversed);
  }
  // The module's creation found no database settings: reported on the server once (no full stop after the
  // closing quote), and the calls went on.
  EXPECT_EQ(reports_->texts(), std::vector<std::string>{"Failed to get data for 'Conexao'"});
}

TEST_F(ServerContainer, EachSessionCreatesItsOwnModuleAtItsFirstCall) {
  start();
  auto first = connected();
  auto second = connected();
  EXPECT_TRUE(reports_->texts().empty()) << "no module before the first call";
  EXPECT_EQ(first->echoString(u"1"), u"1");
  EXPECT_EQ(first->reverseString(u"12"), u"21");
  // The first session's two calls created one module between them, hence one report.
  EXPECT_EQ(reports_->texts().size(), 1u);
  // The comparison only serves to run two provider operations on the second session; the count
  // going from one to two shows that the first created its module and the second reused it.
  EXPECT_EQ(second->getProviderNames().size(), second->getProviderNames().size());
  EXPECT_EQ(reports_->texts().size(), 2u) << "a provider operation is a first call too";
}

TEST_F(ServerContainer, ConnectSucceedsExactlyForTheServerAccount) {
  start();
  struct Case {
    const char* name;
    std::u16string user;
    std::u16string password;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"the account", u"demo", u"s3cr3t", true},
      {"a wrong password", u"demo", u"secret", false},
      {"the password in other letter case", u"demo", u"S3CR3T", false},
      {"the user in other letter case", u"Demo", u"s3cr3t", false},
      {"a blank too many", u"demo", u"s3cr3t ", false},
      {"no credentials", u"", u"", false},
      {"a lone surrogate", u"demo", std::u16string(u"s3cr3t") + char16_t(0xD800), false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A fresh connection per case, so each case is judged on its own connect and not on an earlier
    // rejection.
    auto c = open();
    try {
      // An accepted case returns normally and a refused one throws into the catch, so both
      // branches check the case's accepted flag.
      c->connect({k.user, k.password});
      EXPECT_TRUE(k.accepted);
    } catch (const RemoteException& e) {
      EXPECT_FALSE(k.accepted);
      // Every refused case gets this exact class, code and message, whatever was wrong with its
      // credentials.
      EXPECT_EQ(e.error(), (RemoteError{u"TDBXError", 0,
                                        u"Remote error: Authentication manager rejected user credentials. This may due "
                                        u"to invalid combination of DS user name and password"}));
    }
  }

  // A connect request without the two properties at all.
  auto bare = open();
  // Only DriverName is sent, so the server finds neither the user property nor the password
  // property.
  bare->send(ConnectRequest{{{u"DriverName", u"DataSnap"}}});
  // Any error reply is enough here; its text is not checked.
  EXPECT_TRUE(remoteErrorOf(bare->expectMessage()).has_value());

  // Rejected, then accepted on the same connection, which then serves calls.
  auto again = open();
  // A rejection leaves the connection open but unauthenticated, so the call that follows is
  // refused too.
  EXPECT_THROW(again->connect({u"demo", u"nope"}), RemoteException);
  EXPECT_THROW(again->echoString(u"x"), RemoteException);
  again->connect({u"demo", u"s3cr3t"});
  EXPECT_EQ(again->echoString(u"x"), u"x");
}

TEST_F(ServerContainer, WithoutAServerAccountEveryClientIsRefused) {
  // Cleared before start(), so the container starts with no account at all; empty credentials and
  // the former account are both refused.
  accounts_.clearServerAccount();
  start();
  for (const auto& [user, password] : std::vector<std::pair<std::u16string, std::u16string>>{
           {u"", u""}, {u"demo", u"s3cr3t"}, {u"sysdba", u"quiltbark"}}) {
    auto c = open();
    EXPECT_THROW(c->connect({user, password}), RemoteException);
  }
}

TEST_F(ServerContainer, PrepareRepliesCarryTheParameterListsTheClientsDependOn) {
  start();
  // Parameter entries shared by the provider operations, spliced into the expected lists below.
  const std::string in26 = R"([26,0,1,0,0,"ProviderName",0,0,0])";
  const std::string owner = R"([33,0,3,0,0,"OwnerDataStream",0,0,256])";
  const std::string result35 = R"([35,0,4,0,0,"ReturnParameter",0,0,0])";
  // Each expected list starts with the count of the entries that follow, e.g. 6 for
  // AS_ApplyUpdates and 8 for AS_GetRecords; the last name keeps its trailing colon, the form the
  // prepare is expected to accept.
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"TServerMethods1.EchoString",
       R"(2,[26,0,1,0,0,"Value",0,0,0],[26,0,4,0,0,"ReturnParameter",0,0,0])"},
      {u"TServerMethods1.ReverseString",
       R"(2,[26,0,1,0,0,"Value",0,0,0],[26,0,4,0,0,"ReturnParameter",0,0,0])"},
      {u"TServerMethods1.DSServerModuleCreate", R"(1,[37,40,1,0,0,"Sender",0,0,0])"},
      {u"TServerMethods1.AS_ApplyUpdates",
       "6," + in26 + R"(,[35,0,1,0,0,"DeltaStream",0,0,0],[6,0,1,0,0,"MaxErrors",0,0,0],)" +
           R"([6,0,2,0,0,"ErrorCount",0,0,0],)" + owner + "," + result35},
      {u"TServerMethods1.AS_GetRecords",
       "8," + in26 + R"(,[6,0,1,0,0,"Count",0,0,0],[6,0,2,0,0,"RecsOut",0,0,0],[6,0,1,0,0,"Options",0,0,0],)" +
           R"([26,0,1,0,0,"CommandText",0,0,0],[33,0,3,0,0,"ParamReader",0,0,256],)" + owner + "," + result35},
      {u"TServerMethods1.AS_DataRequest", "3," + in26 + R"(,[35,0,1,0,0,"DataStream",0,0,0],)" + result35},
      {u"TServerMethods1.AS_GetParams", "3," + in26 + "," + owner + "," + result35},
      {u"TServerMethods1.AS_RowRequest",
       "5," + in26 + R"(,[35,0,1,0,0,"RowStream",0,0,0],[6,0,1,0,0,"RequestType",0,0,0],)" + owner + "," + result35},
      {u"TServerMethods1.AS_Execute",
       "4," + in26 + R"(,[26,0,1,0,0,"CommandText",0,0,0],[33,0,3,0,0,"ParamReader",0,0,256],)" + owner},
      {u"TServerMethods1.AS_GetProviderNames:", R"(1,[26,0,4,0,0,"ReturnParameter",0,0,0])"},
  };
  auto c = connected();
  // No handle is closed between the prepares, so they take 0, 1, 2 and so on in case order.
  std::int64_t handle = 0;
  for (const auto& [method, parameters] : cases) {
    SCOPED_TRACE(std::string(method.begin(), method.end()));
    c->send(PrepareRequest{-1, false, u"DataSnap.ServerMethod", method, std::nullopt});
    // The reply is re-encoded and compared as text, so the field order and the formatting count,
    // not only the values.
    const Bytes reply = encodeMessage(c->expectMessage());
    EXPECT_EQ(std::string(reply.begin(), reply.end()),
              R"({"result":[{"handle":[)" + std::to_string(handle++) + R"(]},{"fields":[0,false]},{"parameters":[)" +
                  parameters + "]}]}");
  }
}

TEST_F(ServerContainer, ProviderOperationsNamingNoProviderFailWithThePlatformText) {
  start();
  auto c = connected();
  // A default-constructed Variant, passed wherever an operation takes an owner-data value.
  const Variant unassigned;
  // Fails the test if the operation returns normally; otherwise every operation must give class
  // Exception, code 5 and the provider name in its text.
  const auto expectNotExported = [](const auto& operation) {
    try {
      operation();
      ADD_FAILURE() << "no error";
    } catch (const RemoteException& e) {
      EXPECT_EQ(e.error(), (RemoteError{u"Exception", 5, u"Remote error: Provider not exported: Nope"}));
    }
  };
  expectNotExported([&] { c->getRecords(u"Nope", -1, 1, u"", Variant::null(), unassigned); });
  expectNotExported([&] { c->applyUpdates(u"Nope", Variant::byteArray({1, 2, 3}), 0, unassigned); });
  expectNotExported([&] { c->getParams(u"Nope", unassigned); });
  expectNotExported([&] { c->executeProvider(u"Nope", u"", Variant::null(), unassigned); });
  expectNotExported([&] { c->dataRequest(u"Nope", Variant::integer(1)); });
  expectNotExported([&] { c->rowRequest(u"Nope", Variant::null(), 0, unassigned); });
  // The session goes on, and AS_GetProviderNames resolves through TDSProviderConnection's text.
  EXPECT_NO_THROW(c->getProviderNames());
  EXPECT_EQ(c->echoString(u"after"), u"after");
}

TEST_F(ServerContainer, TheCreationHandlerAppliesAccountAndLocationToConexaosTemplateInPlace) {
  // These registry values and the database account are what the creation handler reads; no
  // container is started, so the module is built directly.
  const auto key = registry_.openOrCreateKey(app::kDatabaseSettingsKey);
  key->setValue("Conexao", brevant::testing::dwordValue(1));
  key->setValue("Servidor", brevant::testing::stringValue("127.0.0.1/1"));
  key->setValue("BancoDados", brevant::testing::stringValue("/nowhere/vendas.fdb"));
  accounts_.setDatabaseAccount("orbenza", "pw");

  app::TServerMethods1 module({registry_, accounts_});
  // Before the handler runs, the connection parameters are exactly the template.
  EXPECT_EQ(module.Conexao.params(), app::TServerMethods1::conexaoTemplate());
  EXPECT_FALSE(module.Conexao.connected());
  EXPECT_THROW(module.DSServerModuleCreate(), std::exception) << "nothing listens there";
  const std::vector<std::string>& lines = module.Conexao.params().lines();
  ASSERT_EQ(lines.size(), 27u);
  EXPECT_EQ(lines[0], "DataBase=127.0.0.1/1:/nowhere/vendas.fdb");
  EXPECT_EQ(lines[12], "User_Name=orbenza");
  EXPECT_EQ(lines[13], "Password=pw");
  EXPECT_EQ(lines[26], "Trim Char=False");
  EXPECT_FALSE(module.Conexao.connected());
  EXPECT_EQ(module.ReverseString(u"ab"), u"ba") << "a module whose connection failed still answers";
}

TEST_F(ServerContainer, ATakenPortFailsTheContainersCreation) {
  asio::io_context io;
  // Binding port 0 takes a free port, and the acceptor holds it for the whole try block; the false
  // argument turns address reuse off.
  asio::ip::tcp::acceptor holder(io, asio::ip::tcp::endpoint(asio::ip::address_v4::any(), 0), false);
  try {
    // The constructor itself throws, so no container ever exists and FAIL is reached only if it
    // started.
    app::TServerContainer1 container(registry_, accounts_, holder.local_endpoint().port());
    FAIL() << "started on a taken port";
  } catch (const server::EIdCouldNotBindSocket& error) {
    EXPECT_STREQ(error.what(), "Could not bind socket. Address and port are already in use.");
    // failureClassName reads the class name from the exception currently being handled.
    EXPECT_EQ(app::failureClassName(std::current_exception()), "EIdCouldNotBindSocket");
  }
}

}  // namespace
}  // namespace brevant::datasnap
