#pragma once
// Firebird databases for the tests: a fresh one per test, in embedded mode (a local file, no server) or
// through the test server named by the environment (BREVANT_TEST_FB_HOST, _USER, _PASSWORD, _DATA), and
// the demo database made by db/create-demo-db.sh.

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "firebird/connection.h"
#include "settings/connection_params.h"
#include "support/temp_dir.h"

namespace brevant::testing {

enum class Mode { Embedded, Server };
std::string modeName(Mode mode);
inline void PrintTo(Mode mode, std::ostream* out) { *out << modeName(mode); }

struct ServerSettings {
  std::string host;      // localhost/3051
  std::string user;
  std::string password;
  std::string dataDir;   // a folder the server can create and open databases in
};
// Empty when BREVANT_TEST_FB_HOST is not set.
std::optional<ServerSettings> serverFromEnvironment();
// BREVANT_REQUIRE_FIREBIRD_SERVER=1: a missing server fails the server tests instead of skipping them.
bool serverRequired();

// Where databases of one mode live and how to reach them.
class DatabasePlace {
 public:
  DatabasePlace(Mode mode, std::optional<ServerSettings> server);
  Mode mode() const { return mode_; }
  // The file path of a new database of that name, as this process sees it.
  std::filesystem::path filePath(const std::string& name) const;
  // The Database entry that reaches a file of this place.
  std::string location(const std::filesystem::path& file) const;
  std::string userName() const;
  std::string password() const;

 private:
  Mode mode_;
  std::optional<ServerSettings> server_;
  TempDir embeddedDir_;
};

// A new, empty dialect-3 database with default character set WIN1252, dropped at destruction.
class TestDatabase {
 public:
  explicit TestDatabase(const DatabasePlace& place);
  ~TestDatabase();
  TestDatabase(const TestDatabase&) = delete;
  TestDatabase& operator=(const TestDatabase&) = delete;

  const std::string& location() const { return location_; }
  // Database, User_Name, Password, SQLDialect=3, then `extra`.
  settings::ConnectionParams params(std::initializer_list<std::string> extra = {}) const;

 private:
  const DatabasePlace& place_;
  std::string location_;
};

// Runs one statement in its own transaction.
void execute(firebird::Connection& connection, const std::string& sql);

// Creates the demo database at `file` with db/create-demo-db.sh and returns an empty string, or the
// script's complaint.
std::string createDemoDatabase(const std::filesystem::path& file);

}  // namespace brevant::testing
