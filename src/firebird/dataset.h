#pragma once
// A dataset over a connection: one SQL statement with ":name" parameter markers (see sql_params.h), run with
// one value per marker, its rows fetched in batches; or run once without fetching.
//
// The dataset opens its connection when it is closed. Without the connection's explicit transaction it runs
// in a transaction of its own, from open to close, or around one execution, committed at the end. Errors
// of the database raise FirebirdError; misuse raises DatasetError with these texts:
//   "Missing query, table name or procedure name"       open or prepare with no statement
//   "No SQL statement available"                        execute with no statement
//   "Cannot perform this operation on an open dataset"  a new statement, open or execute while open
//   "Cannot perform this operation on a closed dataset" fetching while closed
//   "Cursor not returned from Query"                    open on a statement that yields no rows

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "firebird/column.h"
#include "firebird/value.h"

namespace brevant::firebird {

class Connection;

class Dataset {
 public:
  // The connection must outlive the dataset's use; destroying the connection first leaves the dataset closed
  // and unusable.
  explicit Dataset(Connection& connection);
  ~Dataset();
  Dataset(const Dataset&) = delete;
  Dataset& operator=(const Dataset&) = delete;

  // Replaces the statement; the same text again changes nothing.
  void setCommandText(std::string_view text);
  const std::string& commandText() const;
  // The marker names, in order; the statement takes one value per marker.
  const std::vector<std::string>& paramNames() const;

  // Prepares the statement and describes its result columns without running it.
  void prepare();
  // The result columns (or output values); empty until prepared.
  const std::vector<Column>& columns() const;

  // Runs the statement. A statement that yields one row of output values without a cursor (EXECUTE
  // PROCEDURE, ... RETURNING) runs here and makes that row available.
  void open(std::span<const Value> params = {});
  bool active() const;
  // Up to maxRows further rows; fewer only when the rows run out.
  std::vector<Row> fetch(std::size_t maxRows);
  std::vector<Row> fetchAll();
  // True once a fetch has met the end of the rows.
  bool eof() const;
  // Closes the rows and commits the dataset's own transaction. Closing a closed dataset does nothing.
  void close();

  struct ExecResult {
    std::uint64_t rowsAffected = 0;
    Row outputs;  // the output values, when the statement has any (columns() describes them)
  };
  // Runs the statement without fetching rows.
  ExecResult execute(std::span<const Value> params = {});

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace brevant::firebird
