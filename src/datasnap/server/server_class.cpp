/*
 * Builds ParameterInfo records for method descriptions; each public helper fixes the direction and
 * leaves subtype and flags at zero unless it sets them.
 */
#include "datasnap/server/server_class.h"

namespace brevant::datasnap::server {
namespace {

ParameterInfo parameter(std::u16string name, DbxType type, ParameterDirection direction, std::int32_t subType = 0,
                        std::int32_t flags = 0) {
  ParameterInfo info;
  info.dataType = type;
  info.subType = subType;
  info.direction = direction;
  info.name = std::move(name);
  info.flags = flags;
  return info;
}

}  // namespace

ParameterInfo inputParameter(std::u16string name, DbxType type, std::int32_t subType) {
  return parameter(std::move(name), type, ParameterDirection::In, subType);
}

ParameterInfo outputParameter(std::u16string name, DbxType type) {
  return parameter(std::move(name), type, ParameterDirection::Out);
}

ParameterInfo inOutStreamValue(std::u16string name) {
  // A stream value is in-out BinaryBlob, with subtype 0 and the ValueParameter flag.
  return parameter(std::move(name), DbxType::BinaryBlob, ParameterDirection::InOut, 0,
                   dbx_parameter_flag::ValueParameter);
}

ParameterInfo returnParameter(DbxType type) {
  // Every return parameter carries this same name; only its type varies.
  return parameter(u"ReturnParameter", type, ParameterDirection::Return);
}

}  // namespace brevant::datasnap::server
