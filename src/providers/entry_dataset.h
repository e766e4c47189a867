#pragma once
// The dataset of one catalogue entry in one session: a query (with its statement and parameter list, both
// replaceable by the client) or the stored procedure, run on the session's connection, with the fields it
// delivers once open.
//
// It keeps dbExpress's rules: a new statement is refused while the dataset is open and rebuilds the
// parameter list from its markers, keeping the values of parameters that keep their names; a query without
// markers that is given parameters gets a WHERE clause for them; a dataset without a connection fails every
// use with "SQLConnection property required for this operation".

#include <memory>
#include <string>
#include <vector>

#include "datapacket/packet.h"
#include "firebird/dataset.h"
#include "providers/catalogue.h"
#include "providers/dataset_keys.h"
#include "providers/field_binding.h"
#include "providers/param_values.h"

namespace brevant::firebird {
class Connection;
class StoredProc;
}  // namespace brevant::firebird

namespace brevant::providers {

class EntryDataset {
 public:
  EntryDataset(const CatalogueEntry& entry, firebird::Connection& connection);
  ~EntryDataset();
  EntryDataset(const EntryDataset&) = delete;
  EntryDataset& operator=(const EntryDataset&) = delete;

  const CatalogueEntry& entry() const { return entry_; }
  std::string_view name() const { return entry_.dataset; }
  firebird::Connection& connection() { return connection_; }

  // The statement as the dataset holds it (trimmed), and as it goes to the database (ANSI).
  const std::u16string& commandText() const { return commandText_; }
  const std::string& sql() const { return sql_; }
  // `text` exactly as received: the same text as the current one changes nothing; anything else is refused
  // while open ("<dataset>: Cannot perform this operation on an open dataset"), else stored trimmed.
  // Returns true when the statement changed.
  bool setCommandText(std::u16string_view text);

  const std::vector<ClientParam>& params() const { return params_; }
  void replaceParams(std::vector<ClientParam> params) { params_ = std::move(params); }
  // The output values of an execution, into the output parameters in order.
  void takeOutputs(const firebird::Row& outputs);

  bool active() const;
  // Runs the statement with the current parameter values and binds the fields. Fails (closed) with the
  // dataset's errors, the database's, or a persistent field that does not fit the result.
  void open();
  std::vector<firebird::Row> fetch(std::size_t maxRows);
  void close();
  // Runs the statement without reading rows: "<dataset>: Cannot perform this operation on an open dataset"
  // while open, "<dataset>: No SQL statement available" without a statement.
  firebird::Dataset::ExecResult execute();

  // While open: the fields delivered and the packet's column descriptions and dataset properties.
  const std::vector<BoundField>& fields() const { return fields_; }
  const datapacket::Metadata& metadata() const { return metadata_; }

  // The result columns of the current statement, described without running it; empty for the stored
  // procedure, without a statement, or when the database cannot prepare it.
  std::vector<firebird::Column> describeStatement();
  // The key the dataset finds for a table (its first unique index whose columns are all delivered).
  std::vector<TableIndex> uniqueIndexes(const std::string& table);

  bool unicodeConnection() const;

 private:
  void requireConnection() const;
  std::string effectiveSql() const;
  std::vector<firebird::Value> inputValues() const;
  void bindFields(const std::vector<firebird::Column>& columns);

  const CatalogueEntry& entry_;
  firebird::Connection& connection_;
  std::u16string commandText_;
  std::string sql_;
  std::vector<ClientParam> params_;
  std::unique_ptr<firebird::Dataset> query_;
  std::unique_ptr<firebird::StoredProc> procedure_;
  std::vector<BoundField> fields_;
  datapacket::Metadata metadata_;
  std::string indexesTable_;
  std::vector<TableIndex> indexes_;
  bool indexesRead_ = false;
};

}  // namespace brevant::providers
