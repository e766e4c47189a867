// OleVariant streams, and the TClientDataSet parameter lists that travel in them.
#include "datasnap/wire/client_params.h"
#include "datasnap/wire/ole_variant.h"
#include "fuzz_entries.h"

namespace brevant::fuzz {
namespace {

using namespace brevant::datasnap;

// Small enough that short inputs reach the limits.
VariantLimits smallLimits() {
  VariantLimits limits;
  limits.maxDepth = 8;
  limits.maxElements = 4096;
  return limits;
}

// Writing may give no stream, which is accepted only for a null value; otherwise the stream is
// read back with the default limits and must equal the original.
void requireRoundTrip(const Variant& value, const char* what) {
  const std::optional<Bytes> stream = variantToStream(value);
  if (!stream) {
    require(value.isNull(), what);
    return;
  }
  auto back = variantFromStream(*stream);
  require(back.ok() && *back == value, what);
}

}  // namespace

void variantStream(Input input) {
  auto value = variantFromStream(input, smallLimits());
  if (!value) {
    // Every rejected input must report Recovery::SkipMessage as its recovery.
    require(value.error().recovery == Recovery::SkipMessage, "a bad variant stream closes the stream");
    return;
  }
  requireRoundTrip(*value, "a variant read does not read back the same once written");
}

void clientParams(Input input) {
  auto packed = variantFromStream(input, smallLimits());
  // Inputs that are not a variant, or whose variant is not a parameter list, are dropped
  // unchecked.
  if (!packed) return;
  auto params = unpackClientParams(*packed);
  if (!params) return;
  // The list must survive packing and unpacking again, and the packed variant must survive a
  // stream round trip.
  const Variant repacked = packClientParams(*params);
  auto again = unpackClientParams(repacked);
  require(again.ok() && *again == *params, "a parameter list does not unpack the same once packed");
  requireRoundTrip(repacked, "a packed parameter list does not read back the same once written");
}

}  // namespace brevant::fuzz
