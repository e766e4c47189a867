/*
 * A Dataset keeps its state in an Impl, which registers itself with the connection's core so the
 * core can close it when the session, the explicit transaction or the connection ends. open,
 * prepare and execute share one pattern: get the session (opening the connection), use the
 * explicit transaction or start an owned one, prepare lazily, and on any exception end an owned
 * transaction before rethrowing. An open dataset remembers the transaction it runs in and whether
 * it owns it. Rows come from the cursor, or once from singleRow for a statement that yields one
 * row without a cursor.
 */
#include "firebird/dataset.h"

#include <optional>

#include "firebird/column_mapping.h"
#include "firebird/connection.h"
#include "firebird/detail/connection_core.h"
#include "firebird/detail/statement.h"
#include "firebird/errors.h"
#include "firebird/sql_params.h"

namespace brevant::firebird {
namespace {

// Every byte at or below space, control characters included, counts as blank, so a command of only
// whitespace is treated as missing. The unsigned cast keeps bytes above 127 non-blank.
bool isBlank(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

[[noreturn]] void openDatasetError() { throw DatasetError("Cannot perform this operation on an open dataset"); }

}  // namespace

struct Dataset::Impl final : detail::DatasetLink {
  // Null once connectionGone has run; session() then raises instead of touching a destroyed core.
  detail::ConnectionCore* core;
  std::string commandText;
  ParsedSql parsed;
  std::unique_ptr<detail::Statement> statement;
  std::vector<Column> columns;
  bool active = false;
  bool eof = false;
  // The output row of a cursorless statement, kept until the first fetch hands it out.
  std::optional<Row> singleRow;
  // Set only when the dataset started the transaction itself; null when it runs in the explicit
  // transaction.
  Firebird::ITransaction* ownTransaction = nullptr;
  // The transaction the open rows belong to; transactionEnding compares it so that only datasets
  // in the ending transaction close.
  Firebird::ITransaction* runningIn = nullptr;

  explicit Impl(detail::ConnectionCore& connection) : core(&connection) { core->add(this); }
  ~Impl() {
    // The statement is released before the Impl unregisters, while the core it was prepared on is
    // still reachable.
    closeQuietly();
    statement.reset();
    if (core) core->remove(this);
  }
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  detail::Session& session() {
    if (!core) throw DatasetError("The dataset's connection no longer exists");
    return core->openSession();
  }

  // The explicit transaction when there is one, else a new transaction owned by the caller.
  Firebird::ITransaction* transactionFor(detail::Session& current, bool& own) {
    // own comes back true when a new transaction was started; the caller must then commit or end
    // it.
    own = current.explicitTransaction() == nullptr;
    return own ? current.startTransaction() : current.explicitTransaction();
  }

  void prepareIn(detail::Session& current, Firebird::ITransaction* transaction, const char* noStatementError) {
    // Preparation happens once per command text; setCommandText clears the statement to force a
    // new one.
    if (statement) return;
    if (isBlank(parsed.sql)) throw DatasetError(noStatementError);
    auto prepared = std::make_unique<detail::Statement>(current, transaction, parsed.sql);
    // The columns are mapped on a copy and stored together with the statement only after every
    // step succeeds, so a failure leaves both empty.
    std::vector<Column> described = prepared->outputs().columns;
    for (Column& column : described) {
      std::optional<std::int32_t> precision;
      // A declared precision is looked up only for exact decimals that come from a table column;
      // expressions keep the width of their storage.
      if (isExactDecimal(column.sqlType, column.sqlSubType, column.sqlScale) && !column.relation.empty() &&
          !column.field.empty()) {
        precision = current.declaredPrecision(transaction, column.relation, column.field);
      }
      mapColumnType(column, current.options().unicodeCharSet(), precision);
    }
    statement = std::move(prepared);
    columns = std::move(described);
  }

  void closeQuietly() {
    if (!active) return;
    if (statement) statement->closeCursor();
    singleRow.reset();
    active = false;
    runningIn = nullptr;
    detail::Session::endQuietly(ownTransaction, true);
  }

  void sessionEnding() override {
    closeQuietly();
    statement.reset();
  }
  void transactionEnding(Firebird::ITransaction* transaction) override {
    // A dataset in its own transaction is left open when the explicit transaction ends.
    if (active && runningIn == transaction) closeQuietly();
  }
  void connectionGone() override {
    closeQuietly();
    statement.reset();
    core = nullptr;
  }
};

Dataset::Dataset(Connection& connection) : impl_(std::make_unique<Impl>(*connection.core_)) {}

Dataset::~Dataset() = default;

void Dataset::setCommandText(std::string_view text) {
  // The same text returns before the active check, so repeating it on an open dataset raises
  // nothing.
  if (text == impl_->commandText) return;
  if (impl_->active) openDatasetError();
  impl_->commandText = std::string(text);
  // The markers are parsed at once, so paramNames is available before any prepare.
  impl_->parsed = parseSqlParams(text);
  impl_->statement.reset();
  impl_->columns.clear();
}

const std::string& Dataset::commandText() const { return impl_->commandText; }

const std::vector<std::string>& Dataset::paramNames() const { return impl_->parsed.names; }

void Dataset::prepare() {
  if (impl_->statement) return;
  detail::Session& session = impl_->session();
  bool own = false;
  Firebird::ITransaction* transaction = impl_->transactionFor(session, own);
  try {
    impl_->prepareIn(session, transaction, "Missing query, table name or procedure name");
  } catch (...) {
    if (own) detail::Session::endQuietly(transaction, false);
    throw;
  }
  // A prepare in an owned transaction commits it at once; only the description is kept.
  if (own) session.commit(transaction);
}

const std::vector<Column>& Dataset::columns() const { return impl_->columns; }

void Dataset::open(std::span<const Value> params) {
  if (impl_->active) openDatasetError();
  detail::Session& session = impl_->session();
  bool own = false;
  Firebird::ITransaction* transaction = impl_->transactionFor(session, own);
  try {
    impl_->prepareIn(session, transaction, "Missing query, table name or procedure name");
    // A statement without a cursor but with output columns runs here, and its row waits in
    // singleRow; one with neither is refused.
    if (impl_->statement->hasCursor()) {
      impl_->statement->openCursor(transaction, params);
    } else if (!impl_->columns.empty()) {
      impl_->singleRow = impl_->statement->execute(transaction, params).outputs;
    } else {
      throw DatasetError("Cursor not returned from Query");
    }
  } catch (...) {
    if (own) detail::Session::endQuietly(transaction, false);
    throw;
  }
  // The dataset is marked open only after everything succeeded, so a failed open leaves it closed.
  impl_->active = true;
  impl_->eof = false;
  impl_->runningIn = transaction;
  impl_->ownTransaction = own ? transaction : nullptr;
}

bool Dataset::active() const { return impl_->active; }

std::vector<Row> Dataset::fetch(std::size_t maxRows) {
  if (!impl_->active) throw DatasetError("Cannot perform this operation on a closed dataset");
  std::vector<Row> rows;
  // A maxRows of 0 returns nothing. eof is set only when a fetch finds no row, so taking exactly
  // the last row leaves eof false until the next call.
  while (rows.size() < maxRows && !impl_->eof) {
    if (impl_->singleRow) {
      rows.push_back(std::move(*impl_->singleRow));
      impl_->singleRow.reset();
      continue;
    }
    Row row;
    if (impl_->statement->fetch(row)) {
      rows.push_back(std::move(row));
    } else {
      impl_->eof = true;
    }
  }
  return rows;
}

// The cast gives the largest size_t, so the loop runs until the rows end.
std::vector<Row> Dataset::fetchAll() { return fetch(static_cast<std::size_t>(-1)); }

bool Dataset::eof() const { return impl_->eof; }

void Dataset::close() {
  if (!impl_->active) return;
  impl_->statement->closeCursor();
  impl_->singleRow.reset();
  impl_->active = false;
  impl_->runningIn = nullptr;
  // The dataset is already marked closed before this commit, so a failing commit still leaves it
  // closed.
  if (impl_->ownTransaction) impl_->core->session->commit(impl_->ownTransaction);
}

Dataset::ExecResult Dataset::execute(std::span<const Value> params) {
  if (impl_->active) openDatasetError();
  detail::Session& session = impl_->session();
  bool own = false;
  Firebird::ITransaction* transaction = impl_->transactionFor(session, own);
  ExecResult result;
  try {
    impl_->prepareIn(session, transaction, "No SQL statement available");
    detail::Statement::Outcome outcome = impl_->statement->execute(transaction, params);
    result.rowsAffected = outcome.rowsAffected;
    result.outputs = std::move(outcome.outputs);
  } catch (...) {
    if (own) detail::Session::endQuietly(transaction, false);
    throw;
  }
  // In its own transaction, an execution is committed at once; in the explicit transaction it
  // waits for the connection's commit or rollback.
  if (own) session.commit(transaction);
  return result;
}

}  // namespace brevant::firebird
