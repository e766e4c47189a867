#pragma once
// The one exception the packet code throws: a packet that cannot be read, or a model that cannot be written
// the way a Delphi client would accept it. The message says what and where.

#include <stdexcept>
#include <string>

namespace brevant::datapacket {

class DataPacketError : public std::runtime_error {
 public:
  explicit DataPacketError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace brevant::datapacket
