#pragma once
// TServerContainer1 (unit ServerContainerUnit1): the container that makes the process a DataSnap server. Its
// components and their settings:
//   DSServer1                 AutoStart, ChannelQueueSize 100, ChannelResponseTimeout 30000
//   DSTCPServerTransport1     port 211 (IPv4 and, where the machine has it, IPv6, every local address),
//                             backlog 15, no filters, PoolSize 10, MaxThreads 0 (no limit), BufferKBSize 32,
//                             no keep-alive; AuthenticationManager DSAuthenticationManager1
//   DSAuthenticationManager1  OnUserAuthenticate / OnUserAuthorize below, no roles
//   DSServerClass1            LifeCycle "Session", OnGetClass DSServerClass1GetClass
// Creating it starts the server (raises EIdCouldNotBindSocket "Could not bind socket. Address and port are
// already in use." for a taken port); destroying it stops listening, disconnects every client, waits for
// running calls and their worker threads (which free their modules), then stops the server.

#include <cstdint>

#include "app/ServerMethodsUnit1.h"
#include "app/server_container.h"
#include "datasnap/server/authentication.h"
#include "datasnap/server/ds_server.h"
#include "datasnap/server/tcp_transport.h"

namespace brevant::app {

inline constexpr std::uint16_t kDataSnapPort = 211;

class TServerContainer1 final : public ServerContainer {
 public:
  // `registry` and `accounts` outlive the container. `port` is 211 in the product; tests pass 0 for any free port.
  TServerContainer1(settings::Registry& registry, const settings::AccountSettings& accounts,
                    std::uint16_t port = kDataSnapPort);
  ~TServerContainer1() override;

  datasnap::server::DSServer DSServer1;
  datasnap::server::DSTCPServerTransport DSTCPServerTransport1;
  datasnap::server::DSAuthenticationManager DSAuthenticationManager1;
  datasnap::server::DSServerClass DSServerClass1;

  // Sets PersistentClass to TServerMethods1; asked once, while the server starts.
  void DSServerClass1GetClass(datasnap::server::DSServerClass& DSServerClass,
                              datasnap::server::PersistentClass& PersistentClass);
  // Valid exactly when a server account exists and User and Password equal it, letter case included.
  void DSAuthenticationManager1UserAuthenticate(datasnap::server::DSAuthenticationManager& Sender,
                                                const std::u16string& Protocol, const std::u16string& Context,
                                                const std::u16string& User, const std::u16string& Password,
                                                bool& valid, std::vector<std::u16string>& UserRoles);
  // Every call of an authenticated client is allowed.
  void DSAuthenticationManager1UserAuthorize(datasnap::server::DSAuthenticationManager& Sender,
                                             const datasnap::server::DSAuthorizeEventObject& EventObject,
                                             bool& valid);

  // The port the transport listens on.
  std::uint16_t port() const { return DSTCPServerTransport1.boundPort(); }

 private:
  ServerMethodsEnvironment environment_;
};

}  // namespace brevant::app
