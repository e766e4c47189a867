/*
 * Builds the platform's per-user registry, secret protector and console, then hands the arguments
 * to runConfigCommand. An exception while building them is reported like the command's own
 * failures and exits with 1.
 */
#include <iostream>

#include "platform/console.h"
#include "platform/user_store.h"
#include "tools/brevant_config/config_command.h"

int main(int argc, char** argv) {
  brevant::platform::useUtf8Console();
  try {
    const auto registry = brevant::platform::makeUserRegistry();
    const auto protector = brevant::platform::makeUserSecretProtector();
    brevant::tools::ConfigConsole console{std::cout, std::cerr, brevant::platform::readSecretLine,
                                          brevant::platform::stdinIsTerminal(),
                                          brevant::platform::describeUserStore()};
    return brevant::tools::runConfigCommand(brevant::platform::commandLineArguments(argc, argv), *registry,
                                            *protector, console);
  } catch (const std::exception& error) {
    std::cerr << "brevant-config: " << error.what() << '\n';
    return 1;
  }
}
