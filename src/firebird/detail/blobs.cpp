/*
 * Copies whole BLOB values between a std::string and the server in segments of at most
 * kSegmentSize bytes: readBlob reads by id and writeBlob creates a new BLOB, both in the caller's
 * attachment and transaction. Every way out of either function, thrown or not, ends the BLOB
 * handle through discard or close, so no handle outlives the call.
 */
#include "firebird/detail/blobs.h"

#include <algorithm>
#include <vector>

namespace brevant::firebird::detail {
namespace {

constexpr unsigned kSegmentSize = 65535;

// Closes a BLOB that is not needed any more; the handle is released even when closing fails.
void discard(Firebird::IBlob* blob, bool cancel) {
  QuietStatus quiet;
  if (cancel) {
    blob->cancel(quiet.get());
  } else {
    blob->close(quiet.get());
  }
  // A successful close or cancel already frees the interface, so only a failure leaves it to
  // release.
  if (quiet.failed()) blob->release();
}

}  // namespace

std::string readBlob(Status& status, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                     ISC_QUAD id) {
  Firebird::IBlob* blob = attachment->openBlob(&status, transaction, &id, 0, nullptr);
  std::string bytes;
  std::vector<char> segment(kSegmentSize);
  try {
    for (;;) {
      unsigned length = 0;
      const int result = blob->getSegment(&status, kSegmentSize, segment.data(), &length);
      // Every other result appends the number of bytes the call reported in length.
      if (result == Firebird::IStatus::RESULT_NO_DATA) break;
      bytes.append(segment.data(), length);
    }
  } catch (...) {
    discard(blob, false);
    throw;
  }
  discard(blob, false);
  return bytes;
}

ISC_QUAD writeBlob(Status& status, Firebird::IAttachment* attachment, Firebird::ITransaction* transaction,
                   std::string_view bytes) {
  ISC_QUAD id{};
  Firebird::IBlob* blob = attachment->createBlob(&status, transaction, &id, 0, nullptr);
  try {
    for (std::size_t at = 0; at < bytes.size(); at += kSegmentSize) {
      const std::size_t length = std::min<std::size_t>(kSegmentSize, bytes.size() - at);
      blob->putSegment(&status, static_cast<unsigned>(length), bytes.data() + at);
    }
  } catch (...) {
    // Cancel rather than close, so a partly written BLOB is dropped.
    discard(blob, true);
    throw;
  }
  try {
    blob->close(&status);
  } catch (...) {
    blob->release();
    throw;
  }
  return id;
}

}  // namespace brevant::firebird::detail
