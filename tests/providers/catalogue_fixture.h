#pragma once
// The fixture of the catalogue's tests against the demo database on a real Firebird, embedded and through
// the test server: a session's catalogue on a connection made from the module's connection template, and
// the calls a TClientDataSet makes, decoded the way it reads the answers.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "../firebird/test_database.h"
#include "datapacket/binary_reader.h"
#include "datapacket/packet.h"
#include "datasnap/wire/client_params.h"
#include "firebird/connection.h"
#include "firebird/dataset.h"
#include "providers/provider_operations.h"

namespace brevant::testing {

using datasnap::ClientParam;
using datasnap::Variant;
using providers::ProviderError;

// A demo database of the test's own, removed with the object: a copy of today's demo database, which
// db/create-demo-db.sh makes once per day and mode and which nobody ever opens (making one takes seconds,
// copying it milliseconds, and CTest runs every test in a process of its own).
class DemoDatabase {
 public:
  DemoDatabase(const DatabasePlace& place, const std::string& name);
  ~DemoDatabase();
  DemoDatabase(const DemoDatabase&) = delete;
  DemoDatabase& operator=(const DemoDatabase&) = delete;

  // The module's connection template with the database location and account applied.
  settings::ConnectionParams moduleParams() const;
  const std::string& failure() const { return failure_; }
  // The Database entry that reaches it.
  std::string location() const { return place_.location(file_); }

 private:
  const DatabasePlace& place_;
  std::filesystem::path file_;
  std::string failure_;
};

// What the catalogue answered to one records request, decoded.
struct Records {
  datapacket::DataPacket packet;
  std::int32_t recsOut = 0;
  std::size_t bytes = 0;
  Variant params;
};

class CatalogueTest : public ::testing::TestWithParam<Mode> {
 protected:
  void SetUp() override;
  void TearDown() override;
  // One database per mode, shared by the tests that only read; tests that write ask for their own.
  static void TearDownTestSuite();
  void useOwnDatabase();

  // A new session: a fresh catalogue on a fresh connection.
  void newSession();

  providers::ProviderOperations& catalogue() { return *catalogue_; }
  firebird::Connection& connection() { return *connection_; }

  Records records(std::u16string_view provider, std::int32_t count = -1, std::int32_t options = 1,
                  std::u16string_view sql = u"", const Variant& params = Variant::null());
  // The whole result as a client with PacketRecords = packetSize fetches it (metadata first, then next
  // packets until one comes back short).
  std::vector<Records> fetchAll(std::u16string_view provider, std::int32_t packetSize, std::u16string_view sql = u"");

  // All rows of a query run directly on the database.
  std::vector<firebird::Row> query(const std::string& sql, std::vector<firebird::Value> params = {});
  void run(const std::string& sql);

  const DatabasePlace& place() const { return *place_; }
  const DemoDatabase& database() const { return *database_; }

 private:
  std::unique_ptr<DatabasePlace> place_;
  std::unique_ptr<DemoDatabase> own_;
  DemoDatabase* database_ = nullptr;
  std::unique_ptr<firebird::Connection> connection_;
  std::unique_ptr<providers::ProviderOperations> catalogue_;
  std::optional<datapacket::Metadata> lastMetadata_;

  static std::map<Mode, std::unique_ptr<DatabasePlace>> sharedPlaces_;
  static std::map<Mode, std::unique_ptr<DemoDatabase>> shared_;
};

// Checks that `call` fails with a ProviderError of this class and text.
#define EXPECT_PROVIDER_ERROR(call, klass, text)                                   \
  do {                                                                             \
    try {                                                                          \
      call;                                                                        \
      ADD_FAILURE() << "no error, expected: " << (text);                           \
    } catch (const ::brevant::providers::ProviderError& error_) {                  \
      EXPECT_EQ(error_.className(), (klass));                                      \
      EXPECT_EQ(std::string(error_.what()), (text));                               \
    }                                                                              \
  } while (false)

inline std::string modeParamName(const ::testing::TestParamInfo<Mode>& mode) { return modeName(mode.param); }

// Decoding helpers.
datapacket::DataPacket decodePacket(const Variant& packet, const datapacket::Metadata* earlier = nullptr);
std::vector<ClientParam> decodeParams(const Variant& params);
Variant packParams(std::vector<ClientParam> params);
ClientParam inputParam(std::u16string name, std::int32_t dataType, Variant value);
std::vector<std::string> fieldNames(const datapacket::Metadata& metadata);
std::size_t fieldIndex(const datapacket::Metadata& metadata, std::string_view name);
// The value of a row's cell, as what it holds.
template <class T>
const T& cellValue(const datapacket::Row& row, std::size_t column) {
  return std::get<T>(row.cells.at(column).value);
}

}  // namespace brevant::testing

#define BREVANT_CATALOGUE_MODES(fixture)                                                                      \
  INSTANTIATE_TEST_SUITE_P(, fixture, ::testing::Values(::brevant::testing::Mode::Embedded,                   \
                                                        ::brevant::testing::Mode::Server),                    \
                           ::brevant::testing::modeParamName)
