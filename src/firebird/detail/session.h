#pragma once
// One Firebird attachment with the options it was opened with, its status object, its explicit transaction
// and what it has learnt about the database's declarations. Lives from a connection's open to its close.

#include <map>
#include <optional>
#include <string>
#include <utility>

#include <firebird/Interface.h>

#include "firebird/connection_options.h"
#include "firebird/detail/status.h"

namespace brevant::firebird::detail {

class Session {
 public:
  explicit Session(ConnectionOptions options);  // attaches; raises FirebirdError
  ~Session();                                   // detaches quietly
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Detaches, raising the client's error if the server refuses; the session is unusable afterwards either way.
  void detach();

  const ConnectionOptions& options() const { return options_; }
  Status& status() { return status_; }
  Firebird::IAttachment* attachment() { return attachment_; }

  // A transaction with the connection's isolation and lock settings.
  Firebird::ITransaction* startTransaction();
  // Ends a transaction and clears the pointer; on failure the handle is released and the error raised.
  void commit(Firebird::ITransaction*& transaction);
  void rollback(Firebird::ITransaction*& transaction);
  // Ends a transaction without raising (clean-up paths); `commit` false rolls it back.
  static void endQuietly(Firebird::ITransaction*& transaction, bool commit);

  // The explicit transaction that change sets are written in (null when none).
  Firebird::ITransaction* explicitTransaction() const { return explicit_; }
  void startExplicit();
  void commitExplicit();
  void rollbackExplicit();

  // The precision the database declares for a column or procedure output, looked up once per session.
  std::optional<std::int32_t> declaredPrecision(Firebird::ITransaction* transaction, const std::string& relation,
                                                const std::string& field);

 private:
  ConnectionOptions options_;
  Status status_;
  Firebird::IProvider* provider_ = nullptr;
  Firebird::IAttachment* attachment_ = nullptr;
  Firebird::ITransaction* explicit_ = nullptr;
  Firebird::ITransaction* retained_ = nullptr;  // kept by a commit with CommitRetain, reused by the next start
  std::map<std::pair<std::string, std::string>, std::optional<std::int32_t>> precisions_;
};

}  // namespace brevant::firebird::detail
