#pragma once
// One provider of the catalogue in one session: the TDataSetProvider behaviour behind the AS_* operations.
//
// Records (AS_GetRecords), in this order: a non-empty command text replaces the dataset's statement (only
// with poAllowCommandText, else "CommandText changes are not allowed"); a parameter list that differs from
// the dataset's replaces it and closes the dataset; a reset closes what the provider opened and, with a
// count of 0, ends there; otherwise the dataset is opened if closed and up to `count` rows (-1 all, 0 none)
// are written from where the last packet stopped, with the field descriptions when asked for, when the
// count is 0 or when the fields have not been described since the statement was set. Fewer rows than asked
// close the dataset; a full packet leaves it open for the next one. A failure closes the dataset. Rows are
// fetched in batches straight into the packet, so no more than the packet being built is held.
//
// A dataset without a connection (Prov_Devolucao) fails every operation that needs the database with
// "SQLConnection property required for this operation", change sets included (where a Delphi server would
// fail with an access violation); it has no parameters, so AS_GetParams answers null.

#include <cstdint>
#include <string_view>

#include "providers/entry_dataset.h"
#include "providers/provider_operations.h"

namespace brevant::providers {

// AS_GetRecords option bits.
namespace records_options {
inline constexpr std::int32_t kMetadata = 1;
inline constexpr std::int32_t kReset = 2;
inline constexpr std::int32_t kXml = 4;
inline constexpr std::int32_t kXmlUtf8 = 8;
}  // namespace records_options

class Provider {
 public:
  Provider(const CatalogueEntry& entry, firebird::Connection& connection);

  const CatalogueEntry& entry() const { return dataset_.entry(); }

  ProviderOperations::RecordsReply getRecords(std::int32_t count, std::int32_t options,
                                              std::u16string_view commandText, const Variant& params);
  ProviderOperations::ExecuteReply execute(std::u16string_view commandText, const Variant& params);
  Variant getParams() const;
  Variant rowRequest(const Variant& row, std::int32_t requestType);
  ProviderOperations::ApplyReply applyUpdates(const Variant& delta, std::int32_t maxErrors);

 private:
  void takeCommandText(std::u16string_view commandText);
  void takeParams(const Variant& params);
  void reset();
  datapacket::Row packetRow(const firebird::Row& row) const;
  Variant writeRecords(std::int32_t count, std::int32_t options, std::int32_t& recsOut);

  EntryDataset dataset_;
  bool described_ = false;  // the fields were described to the client since the statement was set
};

}  // namespace brevant::providers
