// Ending the client library at exit while a connection is still attached and a dataset still open: the
// process must end cleanly (no crash, no hang), with the objects released afterwards.

#include <gtest/gtest.h>

#include "firebird/client_library.h"
#include "firebird/connection.h"
#include "firebird/dataset.h"
#include "test_database.h"

namespace brevant::testing {
namespace {

TEST(ShutdownTest, EndsTheClientWithAnAttachmentStillOpen) {
  DatabasePlace place(Mode::Embedded, std::nullopt);
  auto database = std::make_unique<TestDatabase>(place);
  auto connection = std::make_unique<firebird::Connection>(database->params());
  auto dataset = std::make_unique<firebird::Dataset>(*connection);
  dataset->setCommandText("select * from rdb$relations");
  dataset->open();
  ASSERT_EQ(dataset->fetch(1).size(), 1u);

  firebird::shutdownClientLibrary();
  firebird::shutdownClientLibrary();  // a second call changes nothing

  dataset.reset();
  connection.reset();
  database.reset();  // cannot attach to drop it any more; its folder goes with the place
}

}  // namespace
}  // namespace brevant::testing
