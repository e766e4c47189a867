#pragma once
// What a connection takes from its parameter list. Names compare without regard to letter case; entries
// the layer does not use (DriverName, VendorLib, LocaleCode, ...) are ignored.
//
//   Database                 the database: a path, host:path or host/port:path
//   User_Name, Password      the Firebird account
//   RoleName (else Role)     the SQL role presented when attaching
//   ServerCharSet            the connection character set; empty: none is requested (NONE)
//   SQLDialect               1 or 3 (default 3)
//   IsolationLevel           ReadCommitted (default): read committed, record version;
//                            RepeatableRead: snapshot; DirtyRead: as ReadCommitted (Firebird has no dirty reads)
//   WaitOnLocks              True (default): wait out lock conflicts; False: fail at once
//   CommitRetain             True: commits of explicit transactions keep the transaction's context
//   BlobSize, MaxBlobSize    not read: BLOBs are always read whole, which is what -1 asks for (a limit
//                            would cut values short)
//   Trim Char (else TrimChar)     False (default): CHAR values keep their trailing blanks
// Booleans read "True"/"False" in any letter case; any other text keeps the default.

#include <cstdint>
#include <string>

#include "settings/connection_params.h"

namespace brevant::firebird {

enum class IsolationLevel { ReadCommitted, RepeatableRead };

struct ConnectionOptions {
  std::string database;
  std::string userName;
  std::string password;
  std::string role;
  std::string charSet;
  int dialect = 3;
  IsolationLevel isolation = IsolationLevel::ReadCommitted;
  bool waitOnLocks = true;
  bool commitRetain = false;
  bool trimChar = false;

  // True when text arrives as Unicode (UTF8 or UNICODE_FSS as the connection character set).
  bool unicodeCharSet() const;
  // The identifier quote character: '"' in dialect 3; none in dialects 1 and 2, which have no quoted names.
  std::string quoteChar() const { return dialect == 3 ? "\"" : ""; }
};

// Raises ConfigurationError for an SQLDialect other than 1, 2 or 3, or an IsolationLevel it does not know.
ConnectionOptions readConnectionOptions(const settings::ConnectionParams& params);

}  // namespace brevant::firebird
