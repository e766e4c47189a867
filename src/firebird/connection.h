#pragma once
// A connection to a Firebird database, built from a connection parameter list (see connection_options.h for
// the entries it reads). It attaches when opened and detaches when closed or destroyed.
//
// Reads run in short transactions of their own, one per dataset from its open to its close (or per
// execution), with the connection's isolation and lock settings; writes that must succeed or fail together
// (change sets) run in the explicit transaction: startTransaction, then commit or rollback. While it is
// active, every dataset of the connection runs in it.
//
// A connection and its datasets belong to one thread; connections on different threads run in parallel.

#include <memory>
#include <string>

#include "settings/connection_params.h"

namespace brevant::firebird {

namespace detail {
struct ConnectionCore;
}

class Connection {
 public:
  Connection();
  explicit Connection(settings::ConnectionParams params);
  ~Connection();  // closes, rolling back an explicit transaction, and never raises
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The entries as they stand; open() reads them.
  settings::ConnectionParams& params();
  const settings::ConnectionParams& params() const;

  // Attaches with the current entries. Opening an open connection does nothing. Raises FirebirdError with
  // the client's text (unreachable server, wrong path or password, ...), ClientLibraryError or
  // ConfigurationError; the connection then stays closed.
  void open();
  // Closes the datasets of the connection, rolls back an explicit transaction and detaches.
  void close();
  bool connected() const;

  // The identifier quote character for generated SQL: '"' in dialect 3 (the default), none otherwise.
  std::string quoteChar() const;

  // The explicit transaction. startTransaction opens the connection when it is closed and raises
  // DatasetError when one is active already; commit and rollback raise it when none is. Ending it closes
  // the datasets that run in it. With CommitRetain=True a commit keeps the transaction's context for the
  // next startTransaction.
  bool inTransaction() const;
  void startTransaction();
  void commit();
  void rollback();

 private:
  friend class Dataset;
  std::unique_ptr<detail::ConnectionCore> core_;
};

}  // namespace brevant::firebird
