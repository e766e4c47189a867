#pragma once
// The failures of the Firebird access layer. Callers decide what to do with them; the layer catches none of
// its own.
//  - FirebirdError: the database or the client library refused an operation; what() is the client
//    library's own text for its status vector, line by line as it formats it.
//  - ClientLibraryError: the client library cannot be loaded, or is not a Firebird 3 client.
//  - DatasetError: a dataset was used in a way it does not allow (wrong number of parameter values, rows
//    asked of a statement that returns none, a text change while open, ...).
//  - ConfigurationError: a connection parameter holds a value the layer cannot use.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace brevant::firebird {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FirebirdError : public Error {
 public:
  // `errorCode` is the first Firebird error code of the status vector (an isc_... value), 0 when none.
  FirebirdError(const std::string& message, std::intptr_t errorCode) : Error(message), errorCode_(errorCode) {}
  std::intptr_t errorCode() const { return errorCode_; }

 private:
  std::intptr_t errorCode_;
};

class ClientLibraryError : public Error {
 public:
  using Error::Error;
};

class DatasetError : public Error {
 public:
  using Error::Error;
};

class ConfigurationError : public Error {
 public:
  using Error::Error;
};

}  // namespace brevant::firebird
