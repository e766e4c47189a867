/*
 * Wraps one prepared statement: preparation records whether it yields a cursor and lays out its
 * output buffer once, and each run builds a fresh InputMessage from the given values. openCursor
 * and fetch read rows through a single cursor, which fetch closes at the end of data. execute runs
 * statements that have no cursor and decodes any single output row. The cursor's transaction is
 * remembered so that BLOB columns of fetched rows are read in it.
 */
#include "firebird/detail/statement.h"

namespace brevant::firebird::detail {

Statement::Statement(Session& session, Firebird::ITransaction* transaction, const std::string& sql)
    : session_(session) {
  Status& status = session.status();
  statement_ = session.attachment()->prepare(&status, transaction, static_cast<unsigned>(sql.size()), sql.data(),
                                             static_cast<unsigned>(session.options().dialect),
                                             Firebird::IStatement::PREPARE_PREFETCH_METADATA);
  try {
    hasCursor_ = (statement_->getFlags(&status) & Firebird::IStatement::FLAG_HAS_CURSOR) != 0;
    inputMetadata_ = statement_->getInputMetadata(&status);
    outputMetadata_ = statement_->getOutputMetadata(&status);
    outputs_ = describeOutputs(status, outputMetadata_);
    row_.assign(outputs_.length, 0);
  } catch (...) {
    // A failed constructor gets no destructor call, so the partly built statement is freed here.
    release();
    throw;
  }
}

Statement::~Statement() { release(); }

void Statement::release() {
  // The cursor is closed before the statement it came from is freed.
  closeCursor();
  if (inputMetadata_) inputMetadata_->release();
  if (outputMetadata_) outputMetadata_->release();
  inputMetadata_ = outputMetadata_ = nullptr;
  if (statement_) {
    QuietStatus quiet;
    statement_->free(quiet.get());
    if (quiet.failed()) statement_->release();
    statement_ = nullptr;
  }
}

void Statement::openCursor(Firebird::ITransaction* transaction, std::span<const Value> params) {
  // Only one cursor exists at a time, so opening again closes the previous one.
  closeCursor();
  Status& status = session_.status();
  InputMessage input(status, session_.attachment(), transaction, inputMetadata_, params);
  cursor_ = statement_->openCursor(&status, transaction, input.metadata(), input.buffer(), outputMetadata_, 0);
  cursorTransaction_ = transaction;
}

bool Statement::fetch(Row& row) {
  if (!cursor_) return false;
  Status& status = session_.status();
  // Firebird fills row_ in place; at end of data the cursor is closed, so later calls return false
  // at once.
  if (cursor_->fetchNext(&status, row_.data()) == Firebird::IStatus::RESULT_NO_DATA) {
    closeCursor();
    return false;
  }
  RowContext context{status, session_.attachment(), cursorTransaction_, session_.options().trimChar};
  row = decodeRow(outputs_, row_.data(), context);
  return true;
}

void Statement::closeCursor() {
  if (!cursor_) return;
  QuietStatus quiet;
  cursor_->close(quiet.get());
  if (quiet.failed()) cursor_->release();
  cursor_ = nullptr;
  cursorTransaction_ = nullptr;
}

Statement::Outcome Statement::execute(Firebird::ITransaction* transaction, std::span<const Value> params) {
  Status& status = session_.status();
  Outcome outcome;
  if (hasCursor_) {
    // A query run for its effect: its rows are not read.
    openCursor(transaction, params);
    closeCursor();
    return outcome;
  }
  InputMessage input(status, session_.attachment(), transaction, inputMetadata_, params);
  const bool hasOutputs = !outputs_.columns.empty();
  statement_->execute(&status, transaction, input.metadata(), input.buffer(), hasOutputs ? outputMetadata_ : nullptr,
                      hasOutputs ? row_.data() : nullptr);
  outcome.rowsAffected = statement_->getAffectedRecords(&status);
  if (hasOutputs) {
    RowContext context{status, session_.attachment(), transaction, session_.options().trimChar};
    // BLOB outputs are read in the same transaction the statement ran in.
    outcome.outputs = decodeRow(outputs_, row_.data(), context);
  }
  return outcome;
}

std::vector<Row> queryRows(Session& session, Firebird::ITransaction* transaction, const std::string& sql,
                           std::span<const Value> params) {
  // The statement is freed when the function returns, after all rows have been read.
  Statement statement(session, transaction, sql);
  statement.openCursor(transaction, params);
  std::vector<Row> rows;
  Row row;
  while (statement.fetch(row)) rows.push_back(std::move(row));
  return rows;
}

}  // namespace brevant::firebird::detail
