#pragma once
// A prepared Firebird statement: its description, its cursor, and single executions.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <firebird/Interface.h>

#include "firebird/detail/messages.h"
#include "firebird/detail/session.h"
#include "firebird/value.h"

namespace brevant::firebird::detail {

class Statement {
 public:
  // Prepares `sql` (positional parameters only) in the session's dialect.
  Statement(Session& session, Firebird::ITransaction* transaction, const std::string& sql);
  ~Statement();  // closes the cursor and frees the statement quietly
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // True for statements that return rows through a cursor (SELECT, selectable procedures).
  bool hasCursor() const { return hasCursor_; }
  // Firebird's description of the output values, without the logical part.
  const OutputLayout& outputs() const { return outputs_; }

  void openCursor(Firebird::ITransaction* transaction, std::span<const Value> params);
  bool cursorOpen() const { return cursor_ != nullptr; }
  // The next row; false at the end of the rows, where the cursor is closed.
  bool fetch(Row& row);
  void closeCursor();  // quietly

  struct Outcome {
    std::uint64_t rowsAffected = 0;
    Row outputs;  // the output row, when the statement yields one (EXECUTE PROCEDURE, RETURNING)
  };
  Outcome execute(Firebird::ITransaction* transaction, std::span<const Value> params);

 private:
  void release();

  Session& session_;
  Firebird::IStatement* statement_ = nullptr;
  Firebird::IMessageMetadata* inputMetadata_ = nullptr;
  Firebird::IMessageMetadata* outputMetadata_ = nullptr;
  bool hasCursor_ = false;
  OutputLayout outputs_;
  std::vector<unsigned char> row_;
  Firebird::IResultSet* cursor_ = nullptr;
  Firebird::ITransaction* cursorTransaction_ = nullptr;
};

// Runs a query that needs no dataset (the layer's own look-ups in the system tables) and returns all rows.
std::vector<Row> queryRows(Session& session, Firebird::ITransaction* transaction, const std::string& sql,
                           std::span<const Value> params);

}  // namespace brevant::firebird::detail
