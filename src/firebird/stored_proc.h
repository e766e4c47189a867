#pragma once
// A dataset that names a stored procedure and runs it with typed input values, whether the procedure is
// selectable (rows produced with SUSPEND) or executable (one set of output values):
//  - open: a selectable procedure is selected from, so all its rows are fetched; an executable one is
//    executed and its output values come as one row;
//  - execute: the procedure is executed (a selectable one up to its first SUSPEND) and its output values
//    returned.
// The procedure's name is looked up as given, then in upper case (as an unquoted name is stored).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "firebird/column.h"
#include "firebird/dataset.h"
#include "firebird/field_type.h"
#include "firebird/value.h"

namespace brevant::firebird {

class Connection;

enum class ParamDirection : std::uint8_t { Input = 1, Output = 2 };  // numbered as Delphi's TParamType

// A procedure parameter as the database declares it, in the terms of Delphi's parameter lists:
// precision is the declared precision, else the character length, else the length in bytes; scale the
// number of decimals; size 0 for inputs and, for outputs, the precision or a default size of the type.
struct ProcedureParam {
  std::string name;
  ParamDirection direction = ParamDirection::Input;
  FieldType type = FieldType::ftUnknown;
  std::int32_t precision = 0;
  std::int32_t scale = 0;
  std::int32_t size = 0;
};

class StoredProc {
 public:
  StoredProc(Connection& connection, std::string procedureName);
  ~StoredProc();
  StoredProc(const StoredProc&) = delete;
  StoredProc& operator=(const StoredProc&) = delete;

  const std::string& procedureName() const { return name_; }

  // Inputs in declaration order, then outputs. Reads the declaration on first use (opening the connection
  // when it is closed); a procedure that does not exist has none.
  const std::vector<ProcedureParam>& params();
  bool selectable();

  // One value per input parameter.
  void open(std::span<const Value> inputs);
  bool active() const;
  const std::vector<Column>& columns() const;
  std::vector<Row> fetch(std::size_t maxRows);
  std::vector<Row> fetchAll();
  bool eof() const;
  void close();

  Dataset::ExecResult execute(std::span<const Value> inputs);

 private:
  void describe();

  Connection& connection_;
  std::string name_;
  bool described_ = false;
  bool selectable_ = false;
  std::vector<ProcedureParam> params_;
  std::unique_ptr<Dataset> rows_;      // the statement that open runs
  std::unique_ptr<Dataset> execute_;   // EXECUTE PROCEDURE, for execute
};

}  // namespace brevant::firebird
