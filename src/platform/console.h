#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <vector>

namespace brevant::platform {

// Makes the console show UTF-8 output correctly (Windows consoles otherwise use the OEM code page).
void useUtf8Console();

// The program's arguments (without its name) as UTF-8, whatever the platform's own encoding.
std::vector<std::string> commandLineArguments(int argc, char** argv);

// True when standard input is an interactive terminal.
bool stdinIsTerminal();

// Reads one line from standard input without its line end. On a terminal, `prompt` goes to standard error
// and the typed text is not echoed. Nothing when input ends before a line.
std::optional<std::string> readSecretLine(std::string_view prompt);

}  // namespace brevant::platform
