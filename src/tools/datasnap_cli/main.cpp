/*
 * Switches the console to UTF-8, runs the command on the platform's argument list and secret-line
 * reader, and reports any escaping exception as exit code 1.
 */
#include <iostream>

#include "platform/console.h"
#include "tools/datasnap_cli/cli_command.h"

int main(int argc, char** argv) {
  brevant::platform::useUtf8Console();
  try {
    brevant::tools::CliConsole console{std::cout, std::cerr, brevant::platform::readSecretLine};
    return brevant::tools::runDataSnapCli(brevant::platform::commandLineArguments(argc, argv), console);
  } catch (const std::exception& error) {
    std::cerr << "datasnap-cli: " << error.what() << '\n';
    return 1;
  }
}
