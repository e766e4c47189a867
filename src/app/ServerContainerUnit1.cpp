/*
 * Makes the process a DataSnap server: the constructor sets each component's properties, ties the
 * transport to the server and the authentication manager, and routes the components' events
 * through lambdas that capture this into the member handlers, then starts the server.
 * Authentication rejects malformed UTF-16 before it converts the name and password to UTF-8 and
 * compares them with the server account. The destructor stops the server.
 */
#include "app/ServerContainerUnit1.h"

#include <algorithm>

#include "settings/text_encoding.h"

namespace brevant::app {
namespace {

// A lone surrogate would become U+FFFD on the way to UTF-8 and could then equal another text.
bool wellFormed(std::u16string_view text) {
  // The loop advances one extra step past a matched pair: "\xD83D\xDE00" is accepted, a lone
  // 0xDC00 is rejected, and a high unit in the last position is rejected because no low unit can
  // follow it.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

TServerContainer1::TServerContainer1(settings::Registry& registry, const settings::AccountSettings& accounts,
                                     std::uint16_t port)
    : environment_{registry, accounts} {
  // These settings come before setServer and before start, so the server starts with them in
  // place.
  DSServer1.AutoStart = true;
  DSServer1.ChannelQueueSize = 100;
  DSServer1.ChannelResponseTimeout = 30000;

  DSTCPServerTransport1.Port = port;
  DSTCPServerTransport1.ListenBacklog = 15;
  DSTCPServerTransport1.PoolSize = 10;
  DSTCPServerTransport1.MaxThreads = 0;
  DSTCPServerTransport1.BufferKBSize = 32;
  DSTCPServerTransport1.Filters.clear();
  // Pointing the transport at this manager makes every connection's login pass through
  // DSAuthenticationManager1UserAuthenticate.
  DSTCPServerTransport1.AuthenticationManager = &DSAuthenticationManager1;
  DSTCPServerTransport1.setServer(DSServer1);

  // The handlers capture this, so they rely on the container outliving the running server, which
  // the destructor's stop provides.
  DSAuthenticationManager1.OnUserAuthenticate = [this](auto& sender, const auto& protocol, const auto& context,
                                                       const auto& user, const auto& password, bool& valid,
                                                       auto& roles) {
    DSAuthenticationManager1UserAuthenticate(sender, protocol, context, user, password, valid, roles);
  };
  DSAuthenticationManager1.OnUserAuthorize = [this](auto& sender, const auto& eventObject, bool& valid) {
    DSAuthenticationManager1UserAuthorize(sender, eventObject, valid);
  };
  DSAuthenticationManager1.Roles.clear();

  // With a "Session" life cycle, each client session gets its own TServerMethods1 from the class
  // that DSServerClass1GetClass supplies.
  DSServerClass1.LifeCycle = "Session";
  DSServerClass1.OnGetClass = [this](auto& serverClass, auto& persistentClass) {
    DSServerClass1GetClass(serverClass, persistentClass);
  };
  DSServerClass1.setServer(DSServer1);

  // Loaded: the server starts on its own.
  if (DSServer1.AutoStart) DSServer1.start();
}

// The destructor body runs before the members are destroyed, so the server stops while the
// components and environment_ that its handlers use still exist.
TServerContainer1::~TServerContainer1() { DSServer1.stop(); }

void TServerContainer1::DSServerClass1GetClass(datasnap::server::DSServerClass&,
                                               datasnap::server::PersistentClass& PersistentClass) {
  // The class holds its own copy of environment_, which refers to the same registry and account
  // settings as this container.
  PersistentClass = TServerMethods1::classReference(environment_);
}

void TServerContainer1::DSAuthenticationManager1UserAuthenticate(datasnap::server::DSAuthenticationManager&,
                                                                 const std::u16string&, const std::u16string&,
                                                                 const std::u16string& User,
                                                                 const std::u16string& Password, bool& valid,
                                                                 std::vector<std::u16string>&) {
  // && evaluates from the left, so the UTF-8 conversion and the account check run only when both
  // texts are well formed.
  valid = wellFormed(User) && wellFormed(Password) &&
          environment_.accounts.serverAccountAccepts(settings::utf16ToUtf8(User), settings::utf16ToUtf8(Password));
}

void TServerContainer1::DSAuthenticationManager1UserAuthorize(datasnap::server::DSAuthenticationManager&,
                                                              const datasnap::server::DSAuthorizeEventObject&,
                                                              bool& valid) {
  // The event object is not read: every request is allowed once login has succeeded.
  valid = true;
}

}  // namespace brevant::app
