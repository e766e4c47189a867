#pragma once
// What the server publishes: server classes with their methods. A client names a method "Class.Method";
// the session holds one instance per class (lifecycle "Session"), created at the session's first call on it.
//
// A call hands the method one value per parameter, in ordinal order (declaration order, return value last):
// inputs and in-outs decoded from the client's row, outputs and the return value as NullValue. The method
// fills its outputs in the same slots. A value of DBX type Table is the index of a table the method adds to
// `tables`; a JsonValue travels as JsonText; streams and OleVariants as Bytes (see datasnap/wire/row_codec.h).

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "datasnap/wire/dbx_types.h"
#include "datasnap/wire/replies.h"
#include "datasnap/wire/row_codec.h"

namespace brevant::datasnap::server {

struct MethodDescription {
  std::u16string name;
  std::vector<ParameterInfo> parameters;
  // False for the methods the session's authorization check skips.
  bool requiresAuthorization = true;
};

// A table returned by a method: its columns and all its rows (each row one field per column, packed one
// after the other). The command and row handles are the server's to fill in.
struct ResultTable {
  std::vector<ColumnInfo> columns;
  Bytes rows;
};

struct MethodCall {
  std::vector<FieldValue> values;  // one per parameter
  std::vector<ResultTable> tables;
  std::u16string userName;         // the session's
};

class ServerClassInstance {
 public:
  virtual ~ServerClassInstance() = default;
  // Runs the method of that index in its class's methods(). Failures are thrown (see remote_error.h).
  virtual void invoke(std::size_t methodIndex, MethodCall& call) = 0;
};

class ServerClass {
 public:
  virtual ~ServerClass() = default;
  virtual std::u16string name() const = 0;
  virtual std::vector<MethodDescription> methods() const = 0;
  // A new instance for one session. Called on the session's thread; may report failures of its own set-up
  // and still return an instance.
  virtual std::unique_ptr<ServerClassInstance> createInstance() const = 0;
};

// Helpers for describing parameters.
ParameterInfo inputParameter(std::u16string name, DbxType type, std::int32_t subType = 0);
ParameterInfo outputParameter(std::u16string name, DbxType type);
ParameterInfo inOutStreamValue(std::u16string name);  // a TDBXStreamValue: BinaryBlob, in-out, flag 0x100
ParameterInfo returnParameter(DbxType type);

}  // namespace brevant::datasnap::server
