#pragma once
// What a connection shares with its datasets: the parameter list, the session while open, and the list of
// datasets to notify when the session or its explicit transaction ends.

#include <algorithm>
#include <memory>
#include <vector>

#include <firebird/Interface.h>

#include "firebird/detail/session.h"
#include "settings/connection_params.h"

namespace brevant::firebird::detail {

class DatasetLink {
 public:
  // The session is about to end: release every handle taken from it.
  virtual void sessionEnding() = 0;
  // The explicit transaction is about to end: close whatever runs in it.
  virtual void transactionEnding(Firebird::ITransaction* transaction) = 0;
  // The connection is being destroyed.
  virtual void connectionGone() = 0;

 protected:
  ~DatasetLink() = default;
};

struct ConnectionCore {
  settings::ConnectionParams params;
  std::unique_ptr<Session> session;
  std::vector<DatasetLink*> datasets;

  Session& openSession();
  void endSession(bool quietly);
  void notifyTransactionEnding();

  void add(DatasetLink* dataset) { datasets.push_back(dataset); }
  void remove(DatasetLink* dataset) { std::erase(datasets, dataset); }
};

}  // namespace brevant::firebird::detail
