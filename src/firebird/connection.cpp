/*
 * Connection keeps its parameters and a ConnectionCore. The core owns at most one Session, which
 * openSession creates on first need from the parameters, and it lists the registered datasets.
 * Before the session or the explicit transaction ends, every registered dataset is told, so it can
 * close its rows while the handles it uses still exist.
 */
#include "firebird/connection.h"

#include "firebird/connection_options.h"
#include "firebird/detail/connection_core.h"
#include "firebird/errors.h"

namespace brevant::firebird {

namespace detail {

Session& ConnectionCore::openSession() {
  // The parameters are read only when a session is created; changing them later affects the next
  // open, not the current session.
  if (!session) session = std::make_unique<Session>(readConnectionOptions(params));
  return *session;
}

void ConnectionCore::endSession(bool quietly) {
  if (!session) return;
  // Datasets are told before the session leaves the core, so they can still reach it while
  // closing.
  for (DatasetLink* dataset : datasets) dataset->sessionEnding();
  // Once the session is moved out, connected() reports false. With quietly set, detach is skipped
  // and the session is simply destroyed when this function returns.
  std::unique_ptr<Session> ending = std::move(session);
  if (!quietly) ending->detach();
}

void ConnectionCore::notifyTransactionEnding() {
  if (!session || !session->explicitTransaction()) return;
  for (DatasetLink* dataset : datasets) dataset->transactionEnding(session->explicitTransaction());
}

}  // namespace detail

Connection::Connection() : Connection(settings::ConnectionParams{}) {}

Connection::Connection(settings::ConnectionParams params) : core_(std::make_unique<detail::ConnectionCore>()) {
  core_->params = std::move(params);
}

// Ends quietly first, then tells each dataset that the connection is gone, so none keeps a pointer
// to the destroyed core.
Connection::~Connection() {
  core_->endSession(true);
  for (detail::DatasetLink* dataset : core_->datasets) dataset->connectionGone();
}

settings::ConnectionParams& Connection::params() { return core_->params; }
const settings::ConnectionParams& Connection::params() const { return core_->params; }

void Connection::open() { core_->openSession(); }

void Connection::close() { core_->endSession(false); }

bool Connection::connected() const { return core_->session != nullptr; }

std::string Connection::quoteChar() const {
  if (core_->session) return core_->session->options().quoteChar();
  return readConnectionOptions(core_->params).quoteChar();
}

bool Connection::inTransaction() const {
  return core_->session && core_->session->explicitTransaction() != nullptr;
}

void Connection::startTransaction() { core_->openSession().startExplicit(); }

void Connection::commit() {
  if (!inTransaction()) throw DatasetError("No transaction is active on this connection");
  // Datasets running in the explicit transaction are closed before it is committed or rolled back.
  core_->notifyTransactionEnding();
  core_->session->commitExplicit();
}

void Connection::rollback() {
  if (!inTransaction()) throw DatasetError("No transaction is active on this connection");
  core_->notifyTransactionEnding();
  core_->session->rollbackExplicit();
}

}  // namespace brevant::firebird
