#pragma once
// One client connection's session: created when the connection is accepted, closed when it ends. It keeps
// whether a connect request has been accepted, the user name to authorize calls with, the (empty) role list,
// and the connection's server-class instances, one per class, created at the first call that needs one and
// freed, newest first, when the session closes.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "datasnap/server/server_class.h"

namespace brevant::datasnap::server {

class Session {
 public:
  Session(std::u16string protocol, std::string remoteAddress, std::uint16_t remotePort);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  const std::u16string& protocol() const { return protocol_; }
  const std::string& remoteAddress() const { return remoteAddress_; }
  std::uint16_t remotePort() const { return remotePort_; }

  bool authenticated() const { return authenticated_; }
  // The verdict of a connect request. The first accepted or rejected request that carried a user name
  // gives the session its user name.
  void recordConnect(bool accepted, const std::u16string& userName);
  const std::u16string& userName() const { return userName_; }
  std::vector<std::u16string>& userRoles() { return userRoles_; }

  // The session's instance of the class, created on first use.
  ServerClassInstance& instanceOf(const ServerClass& serverClass);
  bool hasInstanceOf(const std::u16string& className) const;
  // Frees the instances, newest first. Also done by the destructor.
  void close() noexcept;

 private:
  std::u16string protocol_;
  std::string remoteAddress_;
  std::uint16_t remotePort_;
  bool authenticated_ = false;
  bool userNameSet_ = false;
  std::u16string userName_;
  std::vector<std::u16string> userRoles_;
  struct Instance {
    const ServerClass* serverClass;  // the class it was made from, for the lookup of every call
    std::u16string key;              // its name in upper case
    std::unique_ptr<ServerClassInstance> instance;
  };
  std::vector<Instance> instances_;  // creation order
};

}  // namespace brevant::datasnap::server
