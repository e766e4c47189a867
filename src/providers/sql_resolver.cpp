/*
 * Writes a delta back one generated statement per change, each under a savepoint, and gathers the
 * rows that fail into an error packet. applyDelta reads the changes, starts a transaction when
 * none is open and resolves the target table once. applyChange then refuses edits to foreign
 * columns, builds an insert, update or delete and hands it to Writer::run. Any std::exception
 * raised for a row becomes an UpdateError; failures in finding the target escape after a
 * transaction begun here is rolled back.
 */
#include "providers/sql_resolver.h"

#include <stdexcept>

#include "datapacket/delta.h"
#include "datapacket/error_packet.h"
#include "firebird/connection.h"
#include "firebird/dataset.h"
#include "providers/entry_dataset.h"
#include "providers/packet_values.h"
#include "providers/provider_errors.h"
#include "providers/update_target.h"

namespace brevant::providers {
namespace {

namespace dp = datapacket;

constexpr std::string_view kLineBreak = "\r\n";
// The ERROR_CODE given to every failed row in the error packet.
constexpr std::int32_t kUpdateErrorCode = 1;

// A failure of one row, reported in the error packet rather than raised to the client.
class RowFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// a + b + c, appended one after the other.
std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string text;
  text.reserve(a.size() + b.size() + c.size());
  text.append(a).append(b).append(c);
  return text;
}

struct Statement {
  std::string sql;
  std::vector<firebird::Value> values;
};

// Lines joined with line breaks, a line break at the end; `trailer` is cut from the last line of the list.
void appendList(std::string& sql, std::vector<std::string> lines, std::string_view trailer) {
  // Example: sets " \"A\" = ?," and " \"B\" = ?," with trailer "," become two lines, the last
  // without its comma, each followed by CR LF; an empty trailer leaves the lines as they are.
  if (!lines.empty() && lines.back().ends_with(trailer)) lines.back().resize(lines.back().size() - trailer.size());
  for (const std::string& line : lines) {
    sql += line;
    sql += kLineBreak;
  }
}

void appendWhere(Statement& statement, const UpdateTarget& target, const dp::Metadata& delta, const dp::Row& original) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    if (!target.inWhere(i)) continue;
    const dp::Cell& old = original.cells.at(i);
    if (old.hasValue()) {
      // Old values are bound after any SET values already in statement.values, matching the order
      // of the ? markers in the text.
      lines.push_back(joined(" ", target.quoted(i), " = ? and"));
      statement.values.push_back(statementValue(old, delta.fields[i]));
    } else {
      lines.push_back(joined(" ", target.quoted(i), " is null and"));
    }
  }
  // With no column to locate the row, the statement would match every row, so the row fails
  // instead.
  if (lines.empty()) throw RowFailure(std::string(error_text::kNoKey));
  statement.sql += "where";
  statement.sql += kLineBreak;
  appendList(statement.sql, std::move(lines), " and");
}

// A change to a field that the statement would write to the wrong place fails the row.
void refuseForeignChanges(const UpdateTarget& target, const dp::Metadata& delta, const dp::Change& change) {
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    const TargetColumn& column = target.columns[i];
    if (!column.foreign || column.readOnly || (column.flags & dp::provider_flags::kInUpdate) == 0) continue;
    if (!change.sets(i)) continue;
    // An insert that leaves such a column null writes nothing to it and is let through.
    if (change.kind == dp::ChangeKind::Insert && !change.current->cells[i].hasValue()) continue;
    throw RowFailure("Field '" + delta.fields[i].fullName() + "' cannot be modified: it is not a column of table " +
                     target.table);
  }
}

std::optional<Statement> insertStatement(const UpdateTarget& target, const dp::Metadata& delta, const dp::Change& change) {
  Statement statement;
  std::string names;
  std::string markers;
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    if (!target.inUpdate(i) || !change.sets(i)) continue;
    if (!names.empty()) {
      names += ", ";
      markers += ", ";
    }
    names += target.quoted(i);
    markers += "?";
    statement.values.push_back(statementValue(change.current->cells[i], delta.fields[i]));
  }
  statement.sql = joined("insert into ", target.quotedTable);
  statement.sql += kLineBreak;
  appendList(statement.sql, {joined("  (", names, ")"), "values", joined("  (", markers, ")")}, "");
  return statement;
}

std::optional<Statement> updateStatement(const UpdateTarget& target, const dp::Metadata& delta, const dp::Change& change) {
  Statement statement;
  std::vector<std::string> sets;
  for (std::size_t i = 0; i < target.columns.size(); ++i) {
    if (!target.inUpdate(i) || !change.sets(i)) continue;
    sets.push_back(joined(" ", target.quoted(i), " = ?,"));
    statement.values.push_back(statementValue(change.current->cells[i], delta.fields[i]));
  }
  if (sets.empty()) return std::nullopt;  // nothing of the table changed: no statement
  statement.sql = joined("update ", target.quotedTable, "  set");
  statement.sql += kLineBreak;
  appendList(statement.sql, std::move(sets), ",");
  appendWhere(statement, target, delta, *change.original);
  return statement;
}

Statement deleteStatement(const UpdateTarget& target, const dp::Metadata& delta, const dp::Change& change) {
  Statement statement;
  statement.sql = joined("delete from ", target.quotedTable, " ");
  statement.sql += kLineBreak;
  appendWhere(statement, target, delta, *change.original);
  return statement;
}

// Runs statements of the provider's writing in the connection's explicit transaction.
class Writer {
 public:
  explicit Writer(firebird::Connection& connection)
      : connection_(connection), savepoint_(connection), rollback_(connection), release_(connection) {
    // One savepoint name serves every row: each run sets it, then releases it or rolls back to it
    // before the next row.
    savepoint_.setCommandText("SAVEPOINT BREVANT_ROW");
    rollback_.setCommandText("ROLLBACK TO SAVEPOINT BREVANT_ROW");
    release_.setCommandText("RELEASE SAVEPOINT BREVANT_ROW ONLY");
  }

  // Runs one row's statement; exactly one row must be touched, else nothing of it stays.
  void run(const Statement& statement) {
    // The savepoint comes before the statement so its effect alone can be undone while rows
    // already written stay.
    savepoint_.execute();
    std::uint64_t touched = 0;
    try {
      firebird::Dataset dataset(connection_);
      dataset.setCommandText(statement.sql);
      touched = dataset.execute(statement.values).rowsAffected;
    } catch (...) {
      // A statement that raises is undone to the savepoint; the rethrown exception reaches
      // applyDelta's per-row handler when it derives from std::exception.
      rollback_.execute();
      throw;
    }
    if (touched == 1) {
      release_.execute();
      return;
    }
    rollback_.execute();
    // A count of 0 reads as a missing or changed record, 2 or more as too many records; either way
    // the savepoint has undone the statement.
    throw RowFailure(std::string(touched == 0 ? error_text::kRecordChanged : error_text::kTooManyRecords));
  }

 private:
  firebird::Connection& connection_;
  firebird::Dataset savepoint_;
  firebird::Dataset rollback_;
  firebird::Dataset release_;
};

void applyChange(Writer& writer, const UpdateTarget& target, const dp::Metadata& delta, const dp::Change& change) {
  if (target.table.empty()) throw RowFailure(std::string(error_text::kNoTableName));
  refuseForeignChanges(target, delta, change);
  switch (change.kind) {
    case dp::ChangeKind::Insert:
      writer.run(*insertStatement(target, delta, change));
      return;
    case dp::ChangeKind::Delete:
      writer.run(deleteStatement(target, delta, change));
      return;
    case dp::ChangeKind::Modify:
      // A modify that changes no column of the target table is left unwritten and counts as
      // applied.
      if (const auto statement = updateStatement(target, delta, change)) writer.run(*statement);
      return;
  }
}

}  // namespace

ApplyResult applyDelta(EntryDataset& dataset, const dp::DataPacket& delta, std::int32_t maxErrors) {
  if (!dataset.entry().hasConnection) raiseDatabaseError(error_text::kConnectionRequired);
  // Changes are read before any transaction starts, so a delta that cannot be read leaves the
  // connection untouched.
  const std::vector<dp::Change> changes = dp::readChanges(delta);
  firebird::Connection& connection = dataset.connection();
  // Only a transaction begun here is committed or rolled back; one the caller already opened is
  // left to the caller.
  const bool started = !connection.inTransaction();
  if (started) connection.startTransaction();
  ApplyResult result;
  std::vector<dp::UpdateError> errors;
  try {
    const UpdateTarget target = findUpdateTarget(dataset, delta.metadata);
    Writer writer(connection);
    for (const dp::Change& change : changes) {
      try {
        applyChange(writer, target, delta.metadata, change);
      } catch (const std::exception& failure) {
        // Example with maxErrors 2: the first two failures are skipped (0 < 2, 1 < 2), the third
        // is marked Abort (2 < 2 fails), errorCount becomes 3 and the loop stops; 3 > 2 then rolls
        // back. maxErrors 0 aborts at the first failure.
        const bool skip = maxErrors == -1 || result.errorCount < maxErrors;
        ++result.errorCount;
        dp::UpdateError error;
        error.recordNumber = change.recordNumber;
        error.response = skip ? dp::ResolverResponse::Skip : dp::ResolverResponse::Abort;
        error.message = failure.what();
        error.errorCode = kUpdateErrorCode;
        errors.push_back(std::move(error));
        if (!skip) break;
      }
    }
    if (started) {
      if (maxErrors == -1 || result.errorCount <= maxErrors) {
        connection.commit();
      } else {
        connection.rollback();
      }
    }
  } catch (...) {
    // inTransaction is checked because the exception may come from commit or rollback after the
    // transaction has ended.
    if (started && connection.inTransaction()) connection.rollback();
    throw;
  }
  if (!errors.empty()) result.errors = dp::makeErrorPacket(delta.metadata, errors);
  return result;
}

}  // namespace brevant::providers
