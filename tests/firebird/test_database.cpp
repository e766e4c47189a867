/*
 * Creates and drops throwaway Firebird databases for the tests, and builds the demo database
 * through its shell script. DatabasePlace turns a mode into a file path, a connection string and
 * an account: files in its own temporary folder for the embedded engine, or files in the server's
 * data folder reached as host:path. accountDpb encodes that account as a database parameter block.
 * TestDatabase uses it twice, with the creation options in its constructor and without them in its
 * destructor, which attaches and drops the file. A global test environment shuts the client
 * library down once the last test has run.
 */
#include "test_database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "firebird/client_library.h"
#include "firebird/dataset.h"
#include "firebird/detail/client.h"
#include "firebird/detail/status.h"

namespace brevant::testing {
namespace {

// An unset variable and one set to an empty value both come back as an empty string, so callers
// can only test for emptiness.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Two random_device draws are written in decimal one after the other, so draws of 3499211612 and
// 581869302 give t3499211612581869302.fdb.
std::string uniqueName() {
  std::random_device random;
  std::string name = "t";  // appended piece by piece: "t" + ... trips a false -Wrestrict of gcc 12 at -O3
  name += std::to_string(random());
  name += std::to_string(random());
  name += ".fdb";
  return name;
}

// The password entry is written only when the place has one, so embedded mode sends the user name
// alone. With create set, the block also carries WIN1252, dialect 3, 8192-byte pages and force
// write off, and the new database takes these. The bytes are copied into the vector before
// dispose, because the buffer belongs to the builder.
std::vector<unsigned char> accountDpb(const DatabasePlace& place, bool create) {
  firebird::detail::Status status;
  Firebird::IXpbBuilder* dpb =
      firebird::detail::util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
  dpb->insertString(&status, isc_dpb_user_name, place.userName().c_str());
  if (!place.password().empty()) dpb->insertString(&status, isc_dpb_password, place.password().c_str());
  if (create) {
    dpb->insertString(&status, isc_dpb_set_db_charset, "WIN1252");
    dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
    dpb->insertInt(&status, isc_dpb_page_size, 8192);
    dpb->insertInt(&status, isc_dpb_force_write, 0);
  }
  const unsigned char* bytes = dpb->getBuffer(&status);
  std::vector<unsigned char> result(bytes, bytes + dpb->getBufferLength(&status));
  dpb->dispose();
  return result;
}

// Ends the client library, and with it the embedded engine's threads, once every test has run, as the
// programs do before they exit.
class ClientLibraryEndsAfterTheTests : public ::testing::Environment {
 public:
  void TearDown() override { firebird::shutdownClientLibrary(); }
};
// The namespace-scope initializer runs before main, so the environment is registered before the
// tests start; gtest owns it from then on and calls TearDown after the last test.
[[maybe_unused]] ::testing::Environment* const clientLibraryEnds =
    ::testing::AddGlobalTestEnvironment(new ClientLibraryEndsAfterTheTests);

}  // namespace

std::string modeName(Mode mode) { return mode == Mode::Embedded ? "Embedded" : "Server"; }

// Only the host decides whether a server is configured. A missing user falls back to SYSDBA and a
// missing data folder to /tmp, while an empty password stays empty.
std::optional<ServerSettings> serverFromEnvironment() {
  ServerSettings server{environment("BREVANT_TEST_FB_HOST"), environment("BREVANT_TEST_FB_USER"),
                        environment("BREVANT_TEST_FB_PASSWORD"), environment("BREVANT_TEST_FB_DATA")};
  if (server.host.empty()) return std::nullopt;
  if (server.user.empty()) server.user = "SYSDBA";
  if (server.dataDir.empty()) server.dataDir = "/tmp";
  return server;
}

bool serverRequired() { return environment("BREVANT_REQUIRE_FIREBIRD_SERVER") == "1"; }

DatabasePlace::DatabasePlace(Mode mode, std::optional<ServerSettings> server)
    : mode_(mode), server_(std::move(server)) {}

// Server mode reads server_, so a server-mode place needs its settings. Embedded mode puts the
// file in the place's own temporary folder.
std::filesystem::path DatabasePlace::filePath(const std::string& name) const {
  return mode_ == Mode::Server ? std::filesystem::path(server_->dataDir) / name : embeddedDir_ / name;
}

std::string DatabasePlace::location(const std::filesystem::path& file) const {
  // With host localhost/3051 and file /tmp/t1.fdb, server mode gives localhost/3051:/tmp/t1.fdb;
  // embedded mode passes the bare path.
  return mode_ == Mode::Server ? server_->host + ":" + file.string() : file.string();
}

std::string DatabasePlace::userName() const { return mode_ == Mode::Server ? server_->user : "SYSDBA"; }

std::string DatabasePlace::password() const { return mode_ == Mode::Server ? server_->password : ""; }

// The location is fixed once from a fresh name, so each instance gets its own file. The attachment
// from createDatabase is detached at once, and tests attach again through params(). The provider
// is released on the success path and before the exception is passed on.
TestDatabase::TestDatabase(const DatabasePlace& place)
    : place_(place), location_(place.location(place.filePath(uniqueName()))) {
  firebird::detail::Status status;
  const std::vector<unsigned char> dpb = accountDpb(place, true);
  Firebird::IProvider* provider = firebird::detail::master()->getDispatcher();
  try {
    Firebird::IAttachment* attachment =
        provider->createDatabase(&status, location_.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
    attachment->detach(&status);
  } catch (...) {
    provider->release();
    throw;
  }
  provider->release();
}

// The destructor never throws. If the block cannot be built it returns silently, and attach or
// drop failures only mark the quiet status. On success dropDatabase releases the attachment
// itself, so release is called only after a failed drop.
TestDatabase::~TestDatabase() {
  firebird::detail::QuietStatus quiet;
  std::vector<unsigned char> dpb;
  try {
    dpb = accountDpb(place_, false);
  } catch (...) {
    return;
  }
  Firebird::IProvider* provider = firebird::detail::master()->getDispatcher();
  Firebird::IAttachment* attachment =
      provider->attachDatabase(quiet.get(), location_.c_str(), static_cast<unsigned>(dpb.size()), dpb.data());
  if (!quiet.failed() && attachment) {
    attachment->dropDatabase(quiet.get());
    if (quiet.failed()) attachment->release();
  }
  provider->release();
}

// For example, params({"Trim Char=True"}) yields Database=<location>, User_Name, Password,
// SQLDialect=3 and then Trim Char=True, in that order.
settings::ConnectionParams TestDatabase::params(std::initializer_list<std::string> extra) const {
  settings::ConnectionParams params{"Database=" + location_, "User_Name=" + place_.userName(),
                                    "Password=" + place_.password(), "SQLDialect=3"};
  for (const std::string& line : extra) params.addLine(line);
  return params;
}

void execute(firebird::Connection& connection, const std::string& sql) {
  firebird::Dataset statement(connection);
  statement.setCommandText(sql);
  statement.execute();
}

// The script, the target and the log path are each single-quoted for the shell, so blanks in them
// survive. stdout and stderr both go to a .log file beside the target, which is read and then
// removed. A nonzero status returns the script's text after a prefix.
std::string createDemoDatabase(const std::filesystem::path& file) {
  const std::filesystem::path log = file.string() + ".log";
  const std::string command = std::string("'") + BREVANT_SOURCE_DIR + "/db/create-demo-db.sh' '" + file.string() +
                              "' --force >'" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  std::ifstream output(log);
  std::stringstream text;
  text << output.rdbuf();
  std::filesystem::remove(log);
  return status == 0 ? "" : "create-demo-db.sh failed: " + text.str();
}

}  // namespace brevant::testing
