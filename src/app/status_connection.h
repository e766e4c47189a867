#pragma once
// The status window's own database connection, SQLConnection1: opened once while the window is created and
// afterwards asked only whether it is connected. Separate from the connections of the client sessions.

#include "settings/connection_params.h"

namespace brevant::app {

class StatusConnection {
 public:
  virtual ~StatusConnection() = default;
  // Connects with the entries of `params` (Database, User_Name, Password, ...). Raises the database client's
  // own error when the connection cannot be made; the connection then stays closed.
  virtual void open(const settings::ConnectionParams& params) = 0;
  virtual bool connected() const = 0;
  // Closes the connection if it is open; never raises.
  virtual void close() noexcept = 0;
};

}  // namespace brevant::app
