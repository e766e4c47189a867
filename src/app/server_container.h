#pragma once
// The seam between the host and the DataSnap server container. Creating the container starts the server
// (port 211 listens when the factory returns) or raises the start's failure ("Could not bind socket. Address
// and port are already in use." for a taken port); destroying it stops the server: listening ends, clients are
// disconnected and their worker threads have ended when the destructor returns.

#include <functional>
#include <memory>

namespace brevant::app {

class ServerContainer {
 public:
  virtual ~ServerContainer() = default;
};

using ServerContainerFactory = std::function<std::unique_ptr<ServerContainer>()>;

}  // namespace brevant::app
