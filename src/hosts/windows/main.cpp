// BrevantDataSnap.exe: the Windows program.

#include <windows.h>

#include "app/ServerContainerUnit1.h"
#include "firebird/client_library.h"
#include "hosts/firebird_status_connection.h"
#include "hosts/windows/windows_application.h"
#include "platform/user_store.h"

// The store, the protector and the account settings are locals whose lifetime covers
// runWindowsHost, because the container factory captures them by reference. The Firebird client
// library's shutdown is passed as the finalization. No exception is caught here.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const auto registry = brevant::platform::makeUserRegistry();
  const auto protector = brevant::platform::makeUserSecretProtector();
  const brevant::settings::AccountSettings accounts(*registry, *protector);
  brevant::hosts::FirebirdStatusConnection statusConnection;
  const auto createServerContainer = [&]() -> std::unique_ptr<brevant::app::ServerContainer> {
    return std::make_unique<brevant::app::TServerContainer1>(*registry, accounts);
  };
  return brevant::hosts::runWindowsHost(statusConnection, createServerContainer,
                                        [] { brevant::firebird::shutdownClientLibrary(); });
}
