/*
 * Opens and ends one Firebird attachment and the transactions in it, and startTransaction builds
 * each transaction's parameters from the connection options. A commit with commitRetain parks the
 * still-open transaction in retained_, which the next startExplicit reuses instead of starting a
 * new one. Clean-up paths end both transaction pointers quietly before detaching.
 * declaredPrecision caches one system-table lookup per column.
 */
#include "firebird/detail/session.h"

#include <vector>

#include "firebird/detail/client.h"
#include "firebird/detail/statement.h"
#include "firebird/errors.h"

namespace brevant::firebird::detail {
namespace {

// The query has four placeholders: relation and field for table columns, then again for procedure
// parameters of type 1 outside packages, so the caller binds the pair twice.
constexpr const char* kPrecisionQuery =
    "select f.rdb$field_precision from rdb$relation_fields r"
    " join rdb$fields f on f.rdb$field_name = r.rdb$field_source"
    " where r.rdb$relation_name = ? and r.rdb$field_name = ?"
    " union all "
    "select f.rdb$field_precision from rdb$procedure_parameters p"
    " join rdb$fields f on f.rdb$field_name = p.rdb$field_source"
    " where p.rdb$procedure_name = ? and p.rdb$parameter_name = ? and p.rdb$parameter_type = 1"
    " and p.rdb$package_name is null";

std::vector<unsigned char> transactionParameters(const ConnectionOptions& options) {
  // For example, ReadCommitted with waitOnLocks gives version3, write, read_committed,
  // rec_version, wait; any other isolation uses concurrency in place of the two read-committed
  // tags.
  std::vector<unsigned char> tpb{isc_tpb_version3, isc_tpb_write};
  if (options.isolation == IsolationLevel::ReadCommitted) {
    tpb.push_back(isc_tpb_read_committed);
    tpb.push_back(isc_tpb_rec_version);
  } else {
    tpb.push_back(isc_tpb_concurrency);
  }
  tpb.push_back(options.waitOnLocks ? isc_tpb_wait : isc_tpb_nowait);
  return tpb;
}

Firebird::IAttachment* attach(Status& status, Firebird::IProvider* provider, const ConnectionOptions& options) {
  Firebird::IXpbBuilder* dpb = util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
  try {
    // Every text of the parameter list is UTF-8, the database path included.
    dpb->insertTag(&status, isc_dpb_utf8_filename);
    // Empty options are left out of the list rather than sent as empty strings.
    if (!options.userName.empty()) dpb->insertString(&status, isc_dpb_user_name, options.userName.c_str());
    if (!options.password.empty()) dpb->insertString(&status, isc_dpb_password, options.password.c_str());
    if (!options.role.empty()) dpb->insertString(&status, isc_dpb_sql_role_name, options.role.c_str());
    if (!options.charSet.empty()) dpb->insertString(&status, isc_dpb_lc_ctype, options.charSet.c_str());
    dpb->insertInt(&status, isc_dpb_sql_dialect, options.dialect);
    Firebird::IAttachment* attachment =
        provider->attachDatabase(&status, options.database.c_str(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
    dpb->dispose();
    return attachment;
  } catch (...) {
    dpb->dispose();
    throw;
  }
}

}  // namespace

Session::Session(ConnectionOptions options) : options_(std::move(options)) {
  provider_ = master()->getDispatcher();
  try {
    attachment_ = attach(status_, provider_, options_);
  } catch (...) {
    // The destructor does not run when the constructor fails, so the dispatcher is released here.
    provider_->release();
    throw;
  }
}

Session::~Session() {
  // Open transactions are rolled back before detaching, never committed.
  endQuietly(explicit_, false);
  endQuietly(retained_, false);
  if (attachment_) {
    QuietStatus quiet;
    attachment_->detach(quiet.get());
    if (quiet.failed()) attachment_->release();
    attachment_ = nullptr;
  }
  provider_->release();
}

void Session::detach() {
  endQuietly(explicit_, false);
  endQuietly(retained_, false);
  Firebird::IAttachment* attachment = attachment_;
  // Cleared first so the destructor does not detach again, whether or not detach succeeds.
  attachment_ = nullptr;
  try {
    attachment->detach(&status_);
  } catch (...) {
    attachment->release();
    throw;
  }
}

Firebird::ITransaction* Session::startTransaction() {
  const std::vector<unsigned char> tpb = transactionParameters(options_);
  return attachment_->startTransaction(&status_, static_cast<unsigned>(tpb.size()), tpb.data());
}

void Session::commit(Firebird::ITransaction*& transaction) {
  Firebird::ITransaction* ending = transaction;
  transaction = nullptr;
  try {
    ending->commit(&status_);
  } catch (...) {
    // A failed commit is rolled back quietly and the handle released, and then the commit's error
    // is raised.
    endQuietly(ending, false);
    throw;
  }
}

void Session::rollback(Firebird::ITransaction*& transaction) {
  Firebird::ITransaction* ending = transaction;
  transaction = nullptr;
  try {
    ending->rollback(&status_);
  } catch (...) {
    ending->release();
    throw;
  }
}

void Session::endQuietly(Firebird::ITransaction*& transaction, bool commit) {
  if (!transaction) return;
  QuietStatus quiet;
  if (commit) transaction->commit(quiet.get());
  // A failed quiet commit falls back to a rollback, and a failed rollback still releases the
  // handle.
  if (!commit || quiet.failed()) {
    QuietStatus again;
    transaction->rollback(again.get());
    if (again.failed()) transaction->release();
  }
  transaction = nullptr;
}

void Session::startExplicit() {
  if (explicit_) throw DatasetError("A transaction is already active on this connection");
  // A transaction kept by commitRetaining becomes the explicit one again, so no new transaction
  // starts.
  if (retained_) {
    explicit_ = retained_;
    retained_ = nullptr;
    return;
  }
  explicit_ = startTransaction();
}

void Session::commitExplicit() {
  if (!explicit_) throw DatasetError("No transaction is active on this connection");
  if (!options_.commitRetain) {
    commit(explicit_);
    return;
  }
  // The transaction stays open on the server and is parked in retained_ until startExplicit or
  // teardown.
  explicit_->commitRetaining(&status_);
  retained_ = explicit_;
  explicit_ = nullptr;
}

void Session::rollbackExplicit() {
  if (!explicit_) throw DatasetError("No transaction is active on this connection");
  rollback(explicit_);
}

std::optional<std::int32_t> Session::declaredPrecision(Firebird::ITransaction* transaction,
                                                       const std::string& relation, const std::string& field) {
  const auto key = std::make_pair(relation, field);
  // Misses are cached too, as an empty optional, so a column without a declared precision is
  // queried only once.
  if (const auto known = precisions_.find(key); known != precisions_.end()) return known->second;
  const Value params[] = {relation, field, relation, field};
  std::optional<std::int32_t> precision;
  for (const Row& row : queryRows(*this, transaction, kPrecisionQuery, params)) {
    // Only smallint results count, and with several rows the last one wins.
    if (const auto* value = std::get_if<std::int16_t>(&row[0])) precision = *value;
  }
  precisions_.emplace(key, precision);
  return precision;
}

}  // namespace brevant::firebird::detail
