// The module's catalogue: one provider per entry, created with the module, found by name for each
// operation.

#include <memory>
#include <vector>

#include "firebird/errors.h"
#include "providers/provider.h"
#include "providers/provider_errors.h"
#include "providers/provider_names.h"
#include "settings/text_encoding.h"

namespace brevant::providers {
namespace {

// Owns one Provider per catalogue entry, in the order catalogueEntries gives them, which find
// relies on to map an entry index to its provider.
class Catalogue final : public ProviderOperations {
 public:
  explicit Catalogue(firebird::Connection& connection) {
    for (const CatalogueEntry& entry : catalogueEntries()) providers_.push_back(std::make_unique<Provider>(entry, connection));
  }

  std::u16string getProviderNames() override { return providerNameList(catalogueEntries()); }

  RecordsReply getRecords(std::u16string_view provider, std::int32_t count, std::int32_t options,
                          std::u16string_view commandText, const Variant& params, const Variant& ownerData) override {
    return guarded([&] {
      RecordsReply reply = find(provider).getRecords(count, options, commandText, params);
      // The provider never uses ownerData. It is returned as sent, as in every reply here.
      reply.ownerData = ownerData;
      return reply;
    });
  }

  ApplyReply applyUpdates(std::u16string_view provider, const Variant& delta, std::int32_t maxErrors,
                          const Variant& ownerData) override {
    return guarded([&] {
      ApplyReply reply = find(provider).applyUpdates(delta, maxErrors);
      reply.ownerData = ownerData;
      return reply;
    });
  }

  // No provider has an OnDataRequest handler.
  Variant dataRequest(std::u16string_view provider, const Variant&) override {
    // Called only so that an unknown name fails with the not-exported error. The provider found is
    // not used, and the call is not wrapped in guarded.
    find(provider);
    return Variant::null();
  }

  ParamsReply getParams(std::u16string_view provider, const Variant& ownerData) override {
    return guarded([&] { return ParamsReply{find(provider).getParams(), ownerData}; });
  }

  RowReply rowRequest(std::u16string_view provider, const Variant& row, std::int32_t requestType,
                      const Variant& ownerData) override {
    return guarded([&] { return RowReply{find(provider).rowRequest(row, requestType), ownerData}; });
  }

  ExecuteReply execute(std::u16string_view provider, std::u16string_view commandText, const Variant& params,
                       const Variant& ownerData) override {
    return guarded([&] {
      ExecuteReply reply = find(provider).execute(commandText, params);
      reply.ownerData = ownerData;
      return reply;
    });
  }

 private:
  // The name is looked up with findProvider on every call. A name with no entry raises the
  // not-exported error, with the name appended as UTF-8.
  Provider& find(std::u16string_view name) {
    const auto index = findProvider(catalogueEntries(), name);
    if (!index) {
      throw ProviderError("Exception", kServiceErrorCode,
                          std::string(error_text::kProviderNotExported) + settings::utf16ToUtf8(name));
    }
    return *providers_[*index];
  }

  // Misuse the access layer reports in its own terms reaches the client as the dataset error it is.
  template <class Operation>
  static auto guarded(Operation operation) -> decltype(operation()) {
    try {
      return operation();
    } catch (const firebird::DatasetError& error) {
      throw ProviderError("EDatabaseError", kServiceErrorCode, error.what());
    }
  }

  // Each provider is held by pointer, so the references that find hands out stay valid while the
  // vector grows in the constructor.
  std::vector<std::unique_ptr<Provider>> providers_;
};

}  // namespace

// Every provider is created here, before any operation runs, and all of them share the one
// connection.
std::unique_ptr<ProviderOperations> makeProviderCatalogue(firebird::Connection& conexao) {
  return std::make_unique<Catalogue>(conexao);
}

}  // namespace brevant::providers
