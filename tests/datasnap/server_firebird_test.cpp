// The server with real Firebird attachments: each session's module attaches at its first call, two sessions
// hold two attachments, and a session's end detaches its module (counted in MON$ATTACHMENTS).

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/DatabaseSettings.h"
#include "app/ServerContainerUnit1.h"
#include "app/exception_report.h"
#include "datasnap/client/datasnap_client.h"
#include "firebird_test.h"
#include "support/fake_secret_protector.h"
#include "support/memory_registry.h"
#include "support/registry_under_test.h"

namespace brevant::testing {
namespace {

using datasnap::client::DataSnapClient;

// The same collector as in the container tests: a lock guards the texts, and texts() returns a
// copy.
class Reports final : public app::ExceptionHandler {
 public:
  void showException(const std::string& text) override {
    const std::lock_guard lock(mutex_);
    texts_.push_back(text);
  }
  std::vector<std::string> texts() const {
    const std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> texts_;
};

class ServerOnFirebird : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    // After a skip or a fatal failure in the base setup there is no database, so container_ and
    // observer_ stay null, which TearDown's resets accept.
    if (IsSkipped() || HasFatalFailure()) return;
    app::setExceptionHandler(reports_);
    // The business product's settings name the test database; the database account is the test's.
    const auto key = registry_.openOrCreateKey(app::kDatabaseSettingsKey);
    key->setValue("Conexao", dwordValue(0));
    key->setValue("BancoDados", stringValue(database().location()));
    // The modules attach with the test's own database account, while clients authenticate with the
    // server account demo/pw.
    accounts_.setDatabaseAccount(place().userName(), place().password());
    accounts_.setServerAccount("demo", "pw");
    container_ = std::make_unique<app::TServerContainer1>(registry_, accounts_, 0);
    // The observer attaches before any client, and attachments() leaves its own attachment out of
    // the count.
    observer_ = connect();
  }
  void TearDown() override {
    // The container goes first, and its end waits for every module to be freed, so no module
    // attachment remains when the base teardown runs.
    container_.reset();
    observer_.reset();
    app::setExceptionHandler(nullptr);
    FirebirdTest::TearDown();
  }

  std::unique_ptr<DataSnapClient> client() {
    auto c = DataSnapClient::open("127.0.0.1", container_->port());
    c->connect({u"demo", u"pw"});
    return c;
  }

  // The user attachments to the database besides the observer's own.
  std::int64_t attachments() {
    // Counts user attachments only, leaving out both the observer's own and Firebird's system
    // attachments.
    const auto rows = query(*observer_,
                            "select count(*) from mon$attachments "
                            "where mon$attachment_id <> current_connection and mon$system_flag = 0");
    return std::get<std::int64_t>(rows.at(0).at(0));
  }
  bool attachmentsBecome(std::int64_t expected) {
    // Polls every 10 ms for up to 60 s, since the count cannot be read at a fixed moment after a
    // client leaves.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (attachments() != expected) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  MemoryRegistry registry_;
  FakeSecretProtector protector_;
  settings::AccountSettings accounts_{registry_, protector_};
  std::shared_ptr<Reports> reports_ = std::make_shared<Reports>();
  std::unique_ptr<app::TServerContainer1> container_;
  std::unique_ptr<firebird::Connection> observer_;
};

TEST_P(ServerOnFirebird, EachSessionsModuleHoldsItsOwnAttachmentForTheSessionsLife) {
  auto first = client();
  auto second = client();
  // getDatabase is answered without a module, so it opens no attachment.
  first->getDatabase();
  EXPECT_EQ(attachments(), 0) << "connecting creates no module and no attachment";

  EXPECT_EQ(first->echoString(u"one"), u"one");
  EXPECT_EQ(attachments(), 1) << "the first call of any kind creates the module and opens Conexao";
  EXPECT_EQ(first->reverseString(u"one"), u"eno");
  EXPECT_EQ(attachments(), 1) << "later calls reach the same module";

  EXPECT_EQ(second->reverseString(u"two"), u"owt");
  EXPECT_EQ(attachments(), 2) << "two sessions, two modules, two attachments";

  // Running the creation handler again keeps the open attachment.
  first->call(u"TServerMethods1.DSServerModuleCreate", {datasnap::JsonText{"null"}});
  EXPECT_EQ(attachments(), 2);

  // One client leaves with a disconnect request and the other, below, without one; both must end
  // in a detach.
  first->disconnect();
  first.reset();
  EXPECT_TRUE(attachmentsBecome(1)) << "closing one client frees only its module";
  EXPECT_EQ(second->echoString(u"still"), u"still");
  second.reset();  // gone without disconnect
  EXPECT_TRUE(attachmentsBecome(0));
  // The message calls front() only when the check fails, that is, only when the list is not empty.
  EXPECT_TRUE(reports_->texts().empty()) << reports_->texts().front();
}

TEST_P(ServerOnFirebird, StoppingTheServerDetachesEveryModule) {
  auto a = client();
  auto b = client();
  a->echoString(u"a");
  b->echoString(u"b");
  EXPECT_EQ(attachments(), 2);
  // No polling is needed: resetting the container returns only after every module is freed, so the
  // count is already zero.
  container_.reset();
  EXPECT_EQ(attachments(), 0) << "the container's end waits until every module is freed";
}

TEST_P(ServerOnFirebird, AModuleWhoseDatabaseIsUnreachableStillAnswersEchoString) {
  const auto key = registry_.openOrCreateKey(app::kDatabaseSettingsKey);
  // The registry is changed after the container has started; the first session reads the value
  // when its module is created, and the next session, created after the value is restored, reads
  // the good one.
  key->setValue("BancoDados", stringValue(database().location() + ".missing"));
  auto c = client();
  EXPECT_EQ(c->echoString(u"ok"), u"ok");
  EXPECT_EQ(attachments(), 0);
  ASSERT_EQ(reports_->texts().size(), 1u);
  // The report names the unreachable location.
  EXPECT_NE(reports_->texts()[0].find(".missing"), std::string::npos) << reports_->texts()[0];
  // The database is named again for the next session, which attaches.
  key->setValue("BancoDados", stringValue(database().location()));
  auto next = client();
  EXPECT_EQ(next->echoString(u"ok"), u"ok");
  EXPECT_EQ(attachments(), 1);
}

BREVANT_FIREBIRD_MODES(ServerOnFirebird);

}  // namespace
}  // namespace brevant::testing
