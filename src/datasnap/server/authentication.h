#pragma once
// DSAuthenticationManager: the two events through which the server container decides which clients are
// served. OnUserAuthenticate runs for every connect request; OnUserAuthorize before every call of a published
// method, except DSMetadata.GetDatabase and DSAdmin.GetPlatformName. Both run on the connection's worker
// thread, on many at once, so handlers may only read shared state.

#include <functional>
#include <string>
#include <vector>

namespace brevant::datasnap::server {

// TDSAuthorizeEventObject: what an authorization handler is told about the call.
struct DSAuthorizeEventObject {
  std::u16string methodAlias;  // "TServerMethods1.EchoString"
  std::u16string userName;     // the session's
  std::vector<std::u16string> userRoles;
  std::vector<std::u16string> authorizedRoles;
  std::vector<std::u16string> deniedRoles;
};

class DSAuthenticationManager {
 public:
  // (Sender, Protocol, Context, User, Password, valid, UserRoles); `valid` is true on entry.
  using UserAuthenticateEvent =
      std::function<void(DSAuthenticationManager& sender, const std::u16string& protocol, const std::u16string& context,
                         const std::u16string& user, const std::u16string& password, bool& valid,
                         std::vector<std::u16string>& userRoles)>;
  // (Sender, EventObject, valid); `valid` is true on entry.
  using UserAuthorizeEvent =
      std::function<void(DSAuthenticationManager& sender, const DSAuthorizeEventObject& eventObject, bool& valid)>;

  UserAuthenticateEvent OnUserAuthenticate;
  UserAuthorizeEvent OnUserAuthorize;
  std::vector<std::u16string> Roles;  // role rules: none

  bool authenticate(const std::u16string& protocol, const std::u16string& context, const std::u16string& user,
                    const std::u16string& password, std::vector<std::u16string>& userRoles);
  bool authorize(const DSAuthorizeEventObject& eventObject);
};

}  // namespace brevant::datasnap::server
