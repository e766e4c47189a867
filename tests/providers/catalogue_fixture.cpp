/*
 * Builds the fixture behind the catalogue tests: each test mode gets a demo database copied from a
 * per-day template that a shell script makes, and a catalogue session is opened on that copy.
 * SetUp creates one DatabasePlace and one shared DemoDatabase per Mode on first use and keeps them
 * in static maps until TearDownTestSuite clears them. Tests that write call useOwnDatabase to
 * switch to a private copy. Every switch goes through newSession, which rebuilds the connection
 * and catalogue from the current database's module parameters and forgets the metadata kept for
 * decoding later packets. Free helpers turn the catalogue's variant replies into decoded packets
 * and parameter lists.
 */
#include "catalogue_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <sstream>

#include "../firebird/connection_templates.h"
#include "settings/ascii_case.h"

namespace brevant::testing {

// These maps are static so a mode's place and shared database survive from one test to the next in
// the suite. They are keyed by Mode, so embedded and server runs each keep their own.
std::map<Mode, std::unique_ptr<DatabasePlace>> CatalogueTest::sharedPlaces_;
std::map<Mode, std::unique_ptr<DemoDatabase>> CatalogueTest::shared_;

namespace {

// 1000 orders make a table whose packet is larger than 30 KB.
constexpr const char* kDemoOrders = "1000";

// Gives the local calendar date as YYYY-MM-DD. It names the daily template and is passed to the
// script as its anchor, so a template made on an earlier day is never reused.
std::string today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &local);
  return text;
}

// Runs a shell command with stdout and stderr sent to a randomly named log in the temporary
// folder, then reads and deletes the log. It returns an empty string on exit status 0; otherwise
// it returns the command followed by the captured output, and callers treat that as the failure
// text.
std::string runScript(const std::string& command) {
  const std::filesystem::path log = std::filesystem::temp_directory_path() /
                                    ("prov-demo-" + std::to_string(std::random_device{}()) + ".log");
  const int status = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
  std::ifstream output(log);
  std::stringstream text;
  text << output.rdbuf();
  std::filesystem::remove(log);
  return status == 0 ? std::string() : command + " failed: " + text.str();
}

// Today's demo database for the place's mode: in the server's data folder (the server must open the
// copies), or in a folder of the machine's temporary files. Made under a temporary name and renamed, so
// that tests running side by side never see half of one.
std::filesystem::path demoTemplate(const DatabasePlace& place, std::string& failure) {
  // In server mode the place is asked for a file path only to take its parent folder, so the
  // template lands where the server can reach it.
  const std::filesystem::path folder = place.mode() == Mode::Server
                                           ? place.filePath("x").parent_path()
                                           : std::filesystem::temp_directory_path() / "brevant-provider-tests";
  std::filesystem::create_directories(folder);
  const std::string date = today();
  const std::filesystem::path file = folder / ("demo-template-" + std::string(kDemoOrders) + "-" + date + ".fdb");
  // An existing file counts as finished, because a file only gets its final name through the
  // rename below.
  if (std::filesystem::exists(file)) return file;
  // The process id keeps processes running side by side from writing the same temporary file.
  const std::filesystem::path making = file.string() + "." + std::to_string(::getpid()) + ".tmp";
  failure = runScript(std::string("'") + BREVANT_SOURCE_DIR + "/db/create-demo-db.sh' '" + making.string() + "' --orders " +
                kDemoOrders + " --anchor " + date + " --force");
  // On failure the final path is still returned, but callers check the failure text first and do
  // not use the path.
  if (!failure.empty()) return file;
  std::error_code ignored;
  // Errors here are ignored. The remove clears the temporary file if the rename did not move it.
  std::filesystem::rename(making, file, ignored);
  std::filesystem::remove(making, ignored);
  // Earlier days' databases are of no use any more.
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    // Today's template is kept, and so are .tmp files, which another process may still be writing.
    if (name.starts_with("demo-template-") && entry.path() != file && !name.ends_with(".tmp")) {
      std::filesystem::remove(entry.path(), ignored);
    }
  }
  return file;
}

}  // namespace

// The copy is named with a random number plus the caller's name, so parallel tests never share a
// file. Any failure is stored in failure_ and the object stays alive, so the caller can assert on
// the text.
DemoDatabase::DemoDatabase(const DatabasePlace& place, const std::string& name)
    : place_(place), file_(place.filePath("prov-" + std::to_string(std::random_device{}()) + "-" + name + ".fdb")) {
  const std::filesystem::path original = demoTemplate(place, failure_);
  if (!failure_.empty()) return;
  std::error_code error;
  std::filesystem::copy_file(original, file_, error);
  // The server opens files of its own user only, as the script leaves them.
  struct stat owner {};
  // The owner is taken from the template rather than fixed. stat and chown errors go into the same
  // error code as a copy failure and end up in the same failure text.
  if (!error && (::stat(original.c_str(), &owner) != 0 || ::chown(file_.c_str(), owner.st_uid, owner.st_gid) != 0)) {
    error = std::error_code(errno, std::generic_category());
  }
  if (error) failure_ = "cannot copy " + original.string() + ": " + error.message();
}

// Removes the copy and ignores errors, which also covers a constructor that failed before copying.
DemoDatabase::~DemoDatabase() {
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

// Starts from the module's connection template, so tests connect with the module's own settings.
// It then points the template at this copy through the place's location and account.
settings::ConnectionParams DemoDatabase::moduleParams() const {
  settings::ConnectionParams params = moduleConnectionTemplate();
  params.setValue("Database", place_.location(file_));
  params.setValue("User_Name", place_.userName());
  params.setValue("Password", place_.password());
  return params;
}

// Server mode needs a server from the environment. Without one, the test fails when a server is
// required and is skipped otherwise. The mode's place and shared database are made once and
// reused; if the template build fails, every test of that mode fails. Each test also gets a fresh
// DatabasePlace in place_, and useOwnDatabase makes its copy there.
void CatalogueTest::SetUp() {
  std::optional<ServerSettings> server;
  if (GetParam() == Mode::Server) {
    server = serverFromEnvironment();
    if (!server) {
      if (serverRequired()) FAIL() << "BREVANT_TEST_FB_HOST is not set but a Firebird server is required";
      GTEST_SKIP() << "no Firebird test server (set BREVANT_TEST_FB_HOST)";
    }
  }
  auto& place = sharedPlaces_[GetParam()];
  if (!place) place = std::make_unique<DatabasePlace>(GetParam(), server);
  auto& shared = shared_[GetParam()];
  if (!shared) shared = std::make_unique<DemoDatabase>(*place, "shared");
  ASSERT_EQ(shared->failure(), "");
  place_ = std::make_unique<DatabasePlace>(GetParam(), server);
  database_ = shared.get();
  newSession();
}

// Releases in dependency order: the catalogue works on the connection, and the connection may be
// open on own_'s copy, so the copy is removed last.
void CatalogueTest::TearDown() {
  catalogue_.reset();
  connection_.reset();
  own_.reset();
}

// Clears the shared databases before their places, because each DemoDatabase keeps a reference to
// its place.
void CatalogueTest::TearDownTestSuite() {
  shared_.clear();
  sharedPlaces_.clear();
}

// The test name becomes part of the file name, with every character other than a letter or digit
// turned into a dash; for example, a name like Run/Server becomes Run-Server.
void CatalogueTest::useOwnDatabase() {
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string clean;
  for (const char c : name) clean += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  // Assigning own_ deletes any earlier private copy, so the catalogue and the connection on it are
  // closed first.
  catalogue_.reset();
  connection_.reset();
  own_ = std::make_unique<DemoDatabase>(*place_, clean);
  ASSERT_EQ(own_->failure(), "");
  database_ = own_.get();
  newSession();
}

// The catalogue is dropped before the connection it was built on is replaced. lastMetadata_ is
// cleared because the first packet of the new session brings its own metadata.
void CatalogueTest::newSession() {
  catalogue_.reset();
  connection_ = std::make_unique<firebird::Connection>(database_->moduleParams());
  connection_->open();
  catalogue_ = providers::makeProviderCatalogue(*connection_);
  lastMetadata_.reset();
}

// Calls getRecords the way a client does and decodes the packet. The previous packet's metadata is
// passed along so a packet without metadata can be read, and the new metadata then becomes the one
// remembered. A null packet leaves packet and bytes at their defaults. The helper also expects
// empty owner data and as many rows as recsOut.
Records CatalogueTest::records(std::u16string_view provider, std::int32_t count, std::int32_t options,
                               std::u16string_view sql, const Variant& params) {
  const auto reply = catalogue_->getRecords(provider, count, options, sql, params, Variant());
  Records result;
  result.recsOut = reply.recsOut;
  result.params = reply.params;
  if (reply.packet.isNull()) return result;
  EXPECT_TRUE(reply.ownerData.isEmpty());
  result.bytes = reply.packet.asArray().packed.size();
  result.packet = decodePacket(reply.packet, lastMetadata_ ? &*lastMetadata_ : nullptr);
  lastMetadata_ = result.packet.metadata;
  EXPECT_EQ(result.packet.rows.size(), static_cast<std::size_t>(result.recsOut));
  return result;
}

// Example: with packetSize 300 and 1000 rows, the replies carry 300, 300, 300 and 100 rows, and
// the short last reply stops the loop. With exactly 600 rows, a third, empty packet is fetched.
std::vector<Records> CatalogueTest::fetchAll(std::u16string_view provider, std::int32_t packetSize,
                                             std::u16string_view sql) {
  std::vector<Records> packets;
  packets.push_back(records(provider, packetSize, 1, sql));
  while (packets.back().recsOut == packetSize) packets.push_back(records(provider, packetSize, 0));
  return packets;
}

// Runs on a connection of its own on the current database, apart from the catalogue's connection
// and session.
std::vector<firebird::Row> CatalogueTest::query(const std::string& sql, std::vector<firebird::Value> params) {
  firebird::Connection direct(database_->moduleParams());
  firebird::Dataset dataset(direct);
  dataset.setCommandText(sql);
  dataset.open(params);
  std::vector<firebird::Row> rows = dataset.fetchAll();
  dataset.close();
  return rows;
}

// Executes a statement without fetching rows, on a separate connection to the current database.
void CatalogueTest::run(const std::string& sql) {
  firebird::Connection direct(database_->moduleParams());
  firebird::Dataset dataset(direct);
  dataset.setCommandText(sql);
  dataset.execute();
}

// Expects a byte array. earlier supplies the metadata for a packet that carries none.
datapacket::DataPacket decodePacket(const Variant& packet, const datapacket::Metadata* earlier) {
  EXPECT_TRUE(packet.isByteArray());
  return datapacket::readDataPacket(packet.asArray().packed, earlier);
}

// A failed unpack is recorded as a test failure and yields an empty list, so the caller's size
// checks fail instead of reading past the end.
std::vector<ClientParam> decodeParams(const Variant& params) {
  auto unpacked = datasnap::unpackClientParams(params);
  EXPECT_TRUE(unpacked.ok());
  return unpacked.ok() ? unpacked.value() : std::vector<ClientParam>{};
}

Variant packParams(std::vector<ClientParam> params) { return datasnap::packClientParams(params); }

// Sets paramType to 1, the value the catalogue reports for the stored procedure's parameters.
ClientParam inputParam(std::u16string name, std::int32_t dataType, Variant value) {
  ClientParam p;
  p.name = std::move(name);
  p.dataType = dataType;
  p.paramType = 1;
  p.value = std::move(value);
  return p;
}

std::vector<std::string> fieldNames(const datapacket::Metadata& metadata) {
  std::vector<std::string> names;
  for (const auto& field : metadata.fields) names.push_back(field.fullName());
  return names;
}

// A missing name is recorded as a failure, and index 0 is returned so the caller can go on.
std::size_t fieldIndex(const datapacket::Metadata& metadata, std::string_view name) {
  const auto index = metadata.fieldIndex(name);
  EXPECT_TRUE(index.has_value()) << name;
  return index.value_or(0);
}

}  // namespace brevant::testing
