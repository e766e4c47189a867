#pragma once
// Failures that a request reports to the client in its error reply:
//   {"error":{"name":"<class>","code":<code>,"message":"Remote error: <message>"}
// RemoteFailure carries the class name and code a Delphi server would report; any other exception that
// escapes a request is reported as class "Exception", code 5, with its what() text.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace brevant::datasnap::server {

// TDBXErrorCodes values that this server reports.
namespace dbx_error {
inline constexpr std::int32_t None = 0;                 // also the code of a rejected connect
inline constexpr std::int32_t InvalidHandle = 4;        // a command that was closed
inline constexpr std::int32_t InvalidParameter = 9;     // a parameter row that does not suit the method
inline constexpr std::int32_t InvalidArgument = 29;     // a command handle that does not exist
inline constexpr std::int32_t InvalidOperation = 30;    // an unknown command type
inline constexpr std::int32_t VendorError = 33;         // the database client's own error
inline constexpr std::int32_t MethodNotFound = 105;     // no published method of that name
inline constexpr std::int32_t AuthorizationFailed = 113;
}  // namespace dbx_error

// The code of a failure that is not a TDBXError ("service error").
inline constexpr std::int32_t kServiceErrorCode = 5;

class RemoteFailure : public std::runtime_error {
 public:
  RemoteFailure(std::string className, std::int64_t code, const std::string& message)
      : std::runtime_error(message), className_(std::move(className)), code_(code) {}
  const std::string& className() const { return className_; }
  std::int64_t code() const { return code_; }

 private:
  std::string className_;
  std::int64_t code_;
};

inline RemoteFailure dbxError(std::int64_t code, const std::string& message) {
  return RemoteFailure("TDBXError", code, message);
}

// How an escaped failure appears in the error reply.
struct ErrorDescription {
  std::string className;
  std::int64_t code = kServiceErrorCode;
  std::string message;  // UTF-8, without the "Remote error: " prefix
};
ErrorDescription describeFailure(std::exception_ptr failure);

}  // namespace brevant::datasnap::server
