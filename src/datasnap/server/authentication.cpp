/*
 * Both checks allow by default: `valid` starts true and only a handler set on the event can make
 * it false, so with no handler every connect and every call is admitted. The handler fills
 * userRoles.
 */
#include "datasnap/server/authentication.h"

namespace brevant::datasnap::server {

bool DSAuthenticationManager::authenticate(const std::u16string& protocol, const std::u16string& context,
                                           const std::u16string& user, const std::u16string& password,
                                           std::vector<std::u16string>& userRoles) {
  bool valid = true;
  if (OnUserAuthenticate) OnUserAuthenticate(*this, protocol, context, user, password, valid, userRoles);
  return valid;
}

bool DSAuthenticationManager::authorize(const DSAuthorizeEventObject& eventObject) {
  bool valid = true;
  if (OnUserAuthorize) OnUserAuthorize(*this, eventObject, valid);
  return valid;
}

}  // namespace brevant::datasnap::server
