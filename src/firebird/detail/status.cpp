/*
 * Wraps a status object from the master interface so that a call leaving errors in it throws
 * FirebirdError with the client's formatted text and the first error code; QuietStatus holds a
 * status of its own for paths that must not throw. Each constructor takes a fresh status, and its
 * destructor disposes of it.
 */
#include "firebird/detail/status.h"

#include <vector>

#include "firebird/detail/client.h"
#include "firebird/errors.h"

namespace brevant::firebird::detail {

Status::Status() : BaseStatusWrapper(master()->getStatus()) {}

Status::~Status() { status->dispose(); }

void Status::checkException(Status* wrapper) {
  // Nothing is thrown unless a call has touched the wrapper (dirty) and its state carries errors;
  // warnings alone pass.
  if (!wrapper->dirty || !(wrapper->getState() & Firebird::IStatus::STATE_ERRORS)) return;
  const intptr_t* errors = wrapper->getErrors();
  // The code is read only from a vector that starts with isc_arg_gds, where it sits in the second
  // slot; any other start gives 0.
  const std::intptr_t code = errors[0] == isc_arg_gds ? errors[1] : 0;
  throw FirebirdError(formatStatus(wrapper->status), code);
}

std::string formatStatus(Firebird::IStatus* status) {
  // formatStatus writes at most size - 1 characters and a terminator; a longer text gets a larger buffer.
  std::vector<char> buffer(2048);
  for (;;) {
    const unsigned written = util()->formatStatus(buffer.data(), static_cast<unsigned>(buffer.size()), status);
    // The text fits when at least one slot is left after it; the buffer grows 2048, 8192, 32768
    // and so on, and once it reaches 1 MiB the text is taken as it stands.
    if (written + 1 < buffer.size() || buffer.size() >= 1 << 20) {
      // The count is capped at size - 1, so the copy never reads past the buffer.
      std::string text(buffer.data(), std::min<std::size_t>(written, buffer.size() - 1));
      while (!text.empty() && (text.back() == '\n' || text.back() == '\0')) text.pop_back();
      return text;
    }
    buffer.resize(buffer.size() * 4);
  }
}

QuietStatus::QuietStatus() : status_(master()->getStatus()), wrapper_(status_) {}

QuietStatus::~QuietStatus() { status_->dispose(); }

}  // namespace brevant::firebird::detail
