// Connections: open and close, datasets fetching in batches, transactions, and parallel connections.

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "firebird/errors.h"
#include "firebird_test.h"
#include "value_printers.h"

namespace brevant::testing {
namespace {

using firebird::Value;

// Fixture that fills an items table with 45 rows (ids 1 to 45) before each test; count reads the
// row count through a given connection, so the views of different connections can be compared.
class ConnectionTest : public FirebirdTest {
 protected:
  void SetUp() override {
    FirebirdTest::SetUp();
    // If the base set-up skipped or failed fatally, no table is created.
    if (IsSkipped() || HasFatalFailure()) return;
    auto connection = connect();
    execute(*connection, "create table items (id integer not null primary key, label varchar(10))");
    firebird::Dataset insert(*connection);
    insert.setCommandText("insert into items values (:id, :label)");
    // One insert dataset is executed 45 times with new parameter values; the counts and batch
    // sizes below depend on these rows.
    for (std::int32_t id = 1; id <= 45; ++id) insert.execute(std::vector<Value>{id, "item " + std::to_string(id)});
  }

  std::int64_t count(firebird::Connection& connection) {
    // count(*) arrives as a 64-bit integer, so the value is read as int64_t; reading any other
    // alternative throws.
    return std::get<std::int64_t>(query(connection, "select count(*) from items")[0][0]);
  }
};

TEST_P(ConnectionTest, OpensOnceClosesAndReopens) {
  firebird::Connection connection(database().params());
  EXPECT_FALSE(connection.connected());
  EXPECT_EQ(connection.quoteChar(), "\"");
  connection.open();
  EXPECT_TRUE(connection.connected());
  connection.open();  // nothing happens
  EXPECT_TRUE(connection.connected());

  firebird::Dataset dataset(connection);
  dataset.setCommandText("select id from items where id = :id");
  dataset.prepare();
  dataset.open(std::vector<Value>{std::int32_t{7}});
  connection.close();  // closes the dataset with it
  EXPECT_FALSE(connection.connected());
  EXPECT_FALSE(dataset.active());

  // A dataset opens its closed connection, with the entries as they stand.
  dataset.open(std::vector<Value>{std::int32_t{8}});
  EXPECT_TRUE(connection.connected());
  // Only row 8 comes back, so the parameter of the second open replaced the first.
  EXPECT_EQ(dataset.fetchAll(), (std::vector<firebird::Row>{{std::int32_t{8}}}));
  dataset.close();
}

TEST_P(ConnectionTest, FetchesInBatches) {
  auto connection = connect();
  firebird::Dataset dataset(*connection);
  dataset.setCommandText("select id, label from items order by id");
  dataset.open();
  std::vector<std::size_t> batches;
  std::int32_t expected = 1;
  for (;;) {
    const auto rows = dataset.fetch(20);
    batches.push_back(rows.size());
    for (const auto& row : rows) EXPECT_EQ(row[0], Value{expected++});
    // 45 rows in batches of 20 give 20, 20 and 5, and the short batch ends the loop.
    if (rows.size() < 20) break;
  }
  EXPECT_EQ(batches, (std::vector<std::size_t>{20, 20, 5}));
  EXPECT_TRUE(dataset.eof());
  // Fetching past the end returns no rows instead of throwing, and the dataset stays active until
  // it is closed; only after close does fetch throw.
  EXPECT_TRUE(dataset.fetch(20).empty());
  EXPECT_TRUE(dataset.active());
  dataset.close();
  EXPECT_FALSE(dataset.active());
  EXPECT_THROW(dataset.fetch(1), firebird::DatasetError);
}

TEST_P(ConnectionTest, MisuseOfADatasetIsRefused) {
  auto connection = connect();
  firebird::Dataset dataset(*connection);
  struct Case {
    const char* what;
    std::function<void()> action;
    const char* message;
  };
  // All cases share one dataset, so after the third its text is the update statement, but it is
  // not open.
  const Case idle[] = {
      {"open without a statement", [&] { dataset.open(); }, "Missing query, table name or procedure name"},
      {"execute without a statement", [&] { dataset.execute(); }, "No SQL statement available"},
      {"open on a statement without rows", [&] {
         dataset.setCommandText("update items set label = 'x' where id = 0");
         dataset.open();
       }, "Cursor not returned from Query"},
  };
  for (const auto& c : idle) {
    SCOPED_TRACE(c.what);
    try {
      c.action();
      ADD_FAILURE() << "no error";
    } catch (const firebird::DatasetError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  dataset.setCommandText("select id from items");
  dataset.open();
  // While the dataset is open, changing the statement, reopening and executing all fail with the
  // same message, and the dataset stays open.
  const Case open[] = {
      {"a new statement", [&] { dataset.setCommandText("select 1 from rdb$database"); },
       "Cannot perform this operation on an open dataset"},
      {"open again", [&] { dataset.open(); }, "Cannot perform this operation on an open dataset"},
      {"execute", [&] { dataset.execute(); }, "Cannot perform this operation on an open dataset"},
  };
  for (const auto& c : open) {
    SCOPED_TRACE(c.what);
    try {
      c.action();
      ADD_FAILURE() << "no error";
    } catch (const firebird::DatasetError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
  dataset.setCommandText("select id from items");  // the same text changes nothing
  // The dataset is still open from before the refused actions, so fetching works.
  EXPECT_EQ(dataset.fetch(2).size(), 2u);
}

TEST_P(ConnectionTest, TheExplicitTransactionCommitsOrRollsBackTogether) {
  auto writer = connect();
  auto reader = connect();
  EXPECT_FALSE(writer->inTransaction());
  // Commit without a started transaction is refused.
  EXPECT_THROW(writer->commit(), firebird::DatasetError);

  firebird::Dataset insert(*writer);
  insert.setCommandText("insert into items values (:id, 'new')");
  writer->startTransaction();
  EXPECT_TRUE(writer->inTransaction());
  // Transactions do not nest, so a second start throws.
  EXPECT_THROW(writer->startTransaction(), firebird::DatasetError);
  insert.execute(std::vector<Value>{std::int32_t{100}});
  insert.execute(std::vector<Value>{std::int32_t{101}});
  EXPECT_EQ(count(*reader), 45);   // not committed yet, and reading does not wait for it
  EXPECT_EQ(count(*writer), 47);  // the writer's datasets run in its transaction
  writer->commit();
  EXPECT_FALSE(writer->inTransaction());
  EXPECT_EQ(count(*reader), 47);

  writer->startTransaction();
  insert.execute(std::vector<Value>{std::int32_t{102}});
  firebird::Dataset open(*writer);
  open.setCommandText("select id from items");
  open.open();
  writer->rollback();
  EXPECT_FALSE(open.active());  // ended with its transaction
  EXPECT_EQ(count(*reader), 47);
  // The rollback undid row 102, so both connections see 47 again.
  EXPECT_EQ(count(*writer), 47);
}

// With CommitRetain the commit still ends the explicit transaction and publishes row 100, and the
// rollback of the next transaction discards row 101, so the reader sees 46 both times.
TEST_P(ConnectionTest, CommitRetainKeepsTheContextForTheNextTransaction) {
  auto writer = connect({"CommitRetain=True"});
  auto reader = connect();
  firebird::Dataset insert(*writer);
  insert.setCommandText("insert into items values (:id, 'new')");
  writer->startTransaction();
  insert.execute(std::vector<Value>{std::int32_t{100}});
  writer->commit();
  EXPECT_FALSE(writer->inTransaction());
  EXPECT_EQ(count(*reader), 46);
  writer->startTransaction();
  insert.execute(std::vector<Value>{std::int32_t{101}});
  writer->rollback();
  EXPECT_EQ(count(*reader), 46);
}

// The first connection holds an uncommitted update of row 1. The second, which does not wait on
// locks, gets the conflict error at once instead of blocking. Only the start of the message is
// checked.
TEST_P(ConnectionTest, WaitOnLocksFalseFailsAtOnceOnALockConflict) {
  auto first = connect();
  auto second = connect({"WaitOnLocks=False"});
  first->startTransaction();
  execute(*first, "update items set label = 'first' where id = 1");
  second->startTransaction();
  try {
    execute(*second, "update items set label = 'second' where id = 1");
    FAIL() << "no lock conflict";
  } catch (const firebird::FirebirdError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("deadlock\n-update conflicts with concurrent update", 0), 0u)
        << error.what();
  }
  second->rollback();
  first->commit();
}

TEST_P(ConnectionTest, TwoThreadsWithTwoConnectionsRunAtOnce) {
  {
    auto warm = connect();  // a first attachment, so that the threads do not both open the database cold
    // The latch holds both threads until each has opened its connection, so their queries overlap.
    std::latch start(2);
    // Each thread writes only its own slot, and the joins make those writes visible before they
    // are checked.
    std::vector<std::int64_t> sums(2);
    std::vector<std::string> failures(2);
    auto work = [&](std::size_t index) {
      bool arrived = false;
      try {
        firebird::Connection connection(database().params());
        connection.open();
        start.arrive_and_wait();
        arrived = true;
        firebird::Dataset dataset(connection);
        // The recursive query yields 1..1000, and crossing it with its first 200 rows repeats each
        // value 200 times, so with floor 0 the sum is 500500 × 200 = 100100000.
        dataset.setCommandText(
            "with recursive n (i) as (select 1 from rdb$database union all select i + 1 from n where i < 1000)"
            " select sum(a.i) from n a cross join (select first 200 i from n) b where a.i > :floor");
        // The same dataset is reopened and closed five times, so each connection runs the query
        // repeatedly while the other thread runs its own.
        for (int round = 0; round < 5; ++round) {
          dataset.open(std::vector<Value>{std::int32_t{0}});
          sums[index] = std::get<std::int64_t>(dataset.fetchAll()[0][0]);
          dataset.close();
        }
      } catch (const std::exception& error) {
        failures[index] = error.what();
        // A thread that fails before reaching the latch counts down for itself, so the other
        // thread is not left waiting forever.
        if (!arrived) start.count_down();
      }
    };
    std::thread one(work, 0);
    std::thread two(work, 1);
    one.join();
    two.join();
    for (std::size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(failures[i], "");
      EXPECT_EQ(sums[i], 500500 * 200);
    }
  }
}

// The connection is destroyed at the end of the lambda while the dataset lives on; afterwards the
// dataset is inactive, and opening it throws.
TEST_P(ConnectionTest, ADatasetOutlivingItsConnectionIsClosed) {
  auto dataset = [&] {
    auto connection = connect();
    auto outliving = std::make_unique<firebird::Dataset>(*connection);
    outliving->setCommandText("select id from items");
    outliving->open();
    return outliving;
  }();
  EXPECT_FALSE(dataset->active());
  EXPECT_THROW(dataset->open(), firebird::DatasetError);
}

BREVANT_FIREBIRD_MODES(ConnectionTest);

}  // namespace
}  // namespace brevant::testing
