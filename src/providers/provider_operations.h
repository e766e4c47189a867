#pragma once
// The provider operations of a server methods module: what the remote interface's AS_* methods ask of the
// module's catalogue. Values travel as the OleVariants the remote interface carries (data packets, deltas
// and error packets as byte arrays; parameter lists as TClientDataSet parameter arrays, see
// datasnap/wire/client_params.h; Null / Unassigned where the caller passes or expects nothing).
//
// One instance belongs to one module, so to one client session and one thread. Failures are thrown as
// exceptions; ProviderError carries the class name and code that a Delphi server would report for it, any
// other exception is reported by the caller as the database access layer's error.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "datasnap/wire/ole_variant.h"

namespace brevant::firebird {
class Connection;
}

namespace brevant::providers {

using datasnap::Variant;

// A failure with the exception class and error code the client sees in the error reply, for example
// {"Exception", 5, "Provider not exported: Prov_X"} or {"EDatabaseError", 5, "SQLDataSet1: Field 'SENHA' not found"}.
class ProviderError : public std::runtime_error {
 public:
  ProviderError(std::string className, std::int32_t code, const std::string& message)
      : std::runtime_error(message), className_(std::move(className)), code_(code) {}
  const std::string& className() const { return className_; }
  std::int32_t code() const { return code_; }

 private:
  std::string className_;
  std::int32_t code_;
};

class ProviderOperations {
 public:
  virtual ~ProviderOperations() = default;

  // AS_GetProviderNames: the exported names, comma-separated, in the catalogue's sorted order.
  virtual std::u16string getProviderNames() = 0;

  struct RecordsReply {
    Variant packet;     // the data packet (byte array)
    std::int32_t recsOut = 0;
    Variant params;     // the parameter list given back (Null when the request carried none)
    Variant ownerData;  // as received, unless the provider changes it
  };
  // AS_GetRecords. options: 1 metadata, 2 reset, 4 XML, 8 XML as UTF-8.
  virtual RecordsReply getRecords(std::u16string_view provider, std::int32_t count, std::int32_t options,
                                  std::u16string_view commandText, const Variant& params,
                                  const Variant& ownerData) = 0;

  struct ApplyReply {
    Variant errors;  // the error packet, or Null when no row failed
    std::int32_t errorCount = 0;
    Variant ownerData;
  };
  // AS_ApplyUpdates.
  virtual ApplyReply applyUpdates(std::u16string_view provider, const Variant& delta, std::int32_t maxErrors,
                                  const Variant& ownerData) = 0;

  // AS_DataRequest.
  virtual Variant dataRequest(std::u16string_view provider, const Variant& data) = 0;

  struct ParamsReply {
    Variant params;  // the parameter list, or Null for an entry without parameters
    Variant ownerData;
  };
  // AS_GetParams.
  virtual ParamsReply getParams(std::u16string_view provider, const Variant& ownerData) = 0;

  struct RowReply {
    Variant result;
    Variant ownerData;
  };
  // AS_RowRequest.
  virtual RowReply rowRequest(std::u16string_view provider, const Variant& row, std::int32_t requestType,
                              const Variant& ownerData) = 0;

  struct ExecuteReply {
    Variant params;  // the output parameters
    Variant ownerData;
  };
  // AS_Execute.
  virtual ExecuteReply execute(std::u16string_view provider, std::u16string_view commandText,
                               const Variant& params, const Variant& ownerData) = 0;
};

// The catalogue of a module, its datasets on the module's connection `conexao` (which outlives it).
std::unique_ptr<ProviderOperations> makeProviderCatalogue(firebird::Connection& conexao);

}  // namespace brevant::providers
