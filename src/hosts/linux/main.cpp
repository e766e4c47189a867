// brevant-datasnap: the headless program for Linux servers and terminals.

#include <iostream>

#include "app/ServerContainerUnit1.h"
#include "firebird/client_library.h"
#include "hosts/firebird_status_connection.h"
#include "hosts/linux/linux_application.h"
#include "platform/user_store.h"

// Building the store, the account settings and the status connection inside the try means that a
// failure there, or any std::exception escaping the run, ends with the start-up failure code. The
// container factory captures registry and accounts by reference, so they must stay alive until
// runLinuxHost returns.
int main() {
  try {
    const auto registry = brevant::platform::makeUserRegistry();
    const auto protector = brevant::platform::makeUserSecretProtector();
    const brevant::settings::AccountSettings accounts(*registry, *protector);
    brevant::hosts::FirebirdStatusConnection statusConnection;
    const auto createServerContainer = [&]() -> std::unique_ptr<brevant::app::ServerContainer> {
      return std::make_unique<brevant::app::TServerContainer1>(*registry, accounts);
    };
    return brevant::hosts::runLinuxHost(statusConnection, createServerContainer,
                                        [] { brevant::firebird::shutdownClientLibrary(); });
  } catch (const std::exception& error) {
    std::cerr << "Application Error: " << error.what() << std::endl;
    return brevant::app::kExitStartupFailed;
  }
}
