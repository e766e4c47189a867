#pragma once
// The status object that every Firebird call of a connection goes through. A call that leaves errors in it
// raises FirebirdError with the client library's own text for the status vector.

#include <string>

#include <firebird/Interface.h>

namespace brevant::firebird::detail {

class Status final : public Firebird::BaseStatusWrapper<Status> {
 public:
  Status();
  ~Status();
  Status(const Status&) = delete;
  Status& operator=(const Status&) = delete;

  // Called by the API wrappers after each call.
  static void checkException(Status* status);
};

// The client library's text for the errors in `status`, as it formats them.
std::string formatStatus(Firebird::IStatus* status);

// A status for clean-up paths that must not raise (releasing what a failed step left behind).
class QuietStatus {
 public:
  QuietStatus();
  ~QuietStatus();
  QuietStatus(const QuietStatus&) = delete;
  QuietStatus& operator=(const QuietStatus&) = delete;

  Firebird::CheckStatusWrapper* get() { return &wrapper_; }
  bool failed() const { return (wrapper_.getState() & Firebird::IStatus::STATE_ERRORS) != 0; }

 private:
  Firebird::IStatus* status_;
  Firebird::CheckStatusWrapper wrapper_;
};

}  // namespace brevant::firebird::detail
