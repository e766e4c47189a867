#pragma once
// The status connection over the Firebird access layer: SQLConnection1 as the status window uses it.

#include "app/status_connection.h"
#include "firebird/connection.h"

namespace brevant::hosts {

class FirebirdStatusConnection final : public app::StatusConnection {
 public:
  // Raises the layer's own errors: FirebirdError with the client's text, ClientLibraryError naming the
  // library that cannot be loaded, ConfigurationError.
  void open(const settings::ConnectionParams& params) override;
  bool connected() const override;
  void close() noexcept override;

 private:
  firebird::Connection connection_;
};

}  // namespace brevant::hosts
