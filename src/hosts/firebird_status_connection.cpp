#include "hosts/firebird_status_connection.h"

namespace brevant::hosts {

void FirebirdStatusConnection::open(const settings::ConnectionParams& params) {
  connection_.params() = params;
  connection_.open();
}

bool FirebirdStatusConnection::connected() const { return connection_.connected(); }

void FirebirdStatusConnection::close() noexcept {
  try {
    connection_.close();
  } catch (...) {
    // The process is ending; a detach the server refuses changes nothing.
  }
}

}  // namespace brevant::hosts
