#pragma once
// The failures the provider layer raises, with the Delphi exception class a DataSnap server on dbExpress
// reports for each: EDatabaseError for what datasets and providers refuse (prefixed with the dataset's name
// where the dataset raises it), EConvertError for values that cannot be read, Exception for a provider
// name that is not exported.

#include <string>
#include <string_view>

#include "providers/provider_operations.h"

namespace brevant::providers {

inline constexpr std::int32_t kServiceErrorCode = 5;

// "text", or "dataset: text" when the dataset's name is given.
[[noreturn]] inline void raiseDatabaseError(std::string_view text, std::string_view dataset = {}) {
  std::string message = dataset.empty() ? std::string(text) : std::string(dataset) + ": " + std::string(text);
  throw ProviderError("EDatabaseError", kServiceErrorCode, message);
}

[[noreturn]] inline void raiseConvertError(const std::string& message) {
  throw ProviderError("EConvertError", kServiceErrorCode, message);
}

// The texts, as the platform words them.
namespace error_text {
inline constexpr std::string_view kProviderNotExported = "Provider not exported: ";
inline constexpr std::string_view kCommandTextNotAllowed = "CommandText changes are not allowed";
inline constexpr std::string_view kOpenDataset = "Cannot perform this operation on an open dataset";
inline constexpr std::string_view kMissingQuery = "Missing query, table name or procedure name";
inline constexpr std::string_view kNoStatement = "No SQL statement available";
inline constexpr std::string_view kConnectionRequired = "SQLConnection property required for this operation";
inline constexpr std::string_view kRecordChanged = "Record not found or changed by another user";
inline constexpr std::string_view kTooManyRecords = "Update affected more than 1 record.";
inline constexpr std::string_view kNoTableName = "Unable to resolve records.  Table name not found.";
inline constexpr std::string_view kNoKey = "Unable to find record.  No key specified";
}  // namespace error_text

}  // namespace brevant::providers
