#pragma once
// Where a client's rows are written back: the table (the delta's TABLE_NAME when it carries one, else the
// first table after FROM in the dataset's current statement) and, for every column of the delta, the
// table's column it stands for and the provider flags that decide its part in generated statements.
//
// The statement's result columns are described by the database, so a column is written to the column it
// really comes from: an alias is written under its column's name, and a column of a joined table or an
// expression is never taken for a column of the target table. A delta column the statement does not
// describe is taken, as the Delphi resolver takes every column, for the target table's column of its
// ORIGIN or its own name.

#include <cstdint>
#include <string>
#include <vector>

#include "datapacket/packet.h"

namespace brevant::providers {

class EntryDataset;

struct TargetColumn {
  std::string name;      // the table's column; empty when the field is not a column of the table
  std::uint8_t flags = 0;  // PROVFLAGS (pfInUpdate 1, pfInWhere 2, pfInKey 4, pfHidden 8)
  bool readOnly = false;
  bool serverCalc = false;
  bool blob = false;       // never compared in a WHERE
  bool tooWide = false;    // a string of 8 KB or more: not compared either
  bool nested = false;     // a nested dataset column: not written
  bool foreign = false;    // described as a column of another table, or an expression
};

struct UpdateTarget {
  std::string table;          // as the database stores it; empty when none was found
  std::string quotedTable;
  std::string quote;          // the connection's identifier quote character (empty in dialect 1)
  std::vector<TargetColumn> columns;  // one per delta column

  bool inUpdate(std::size_t i) const;  // may go into SET / INSERT
  bool inWhere(std::size_t i) const;   // compared in the WHERE of upWhereAll
  bool inKey(std::size_t i) const;
  // The quoted column name of field i.
  std::string quoted(std::size_t i) const;
};

UpdateTarget findUpdateTarget(EntryDataset& dataset, const datapacket::Metadata& delta);

}  // namespace brevant::providers
