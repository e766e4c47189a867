/*
 * Turns an escaped exception into the class name, code and message of an error reply.
 */
#include "datasnap/server/remote_error.h"

namespace brevant::datasnap::server {

ErrorDescription describeFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const RemoteFailure& error) {
    return {error.className(), error.code(), error.what()};
  } catch (const std::exception& error) {
    return {"Exception", kServiceErrorCode, error.what()};
  } catch (...) {
    return {"Exception", kServiceErrorCode, "Unknown failure"};
  }
}

}  // namespace brevant::datasnap::server
