#pragma once
// The headless program on Linux: the application object and the status window's shell for a terminal or a
// service manager.
//  - The status (database, port, version) goes to standard output when the window is shown; on a terminal
//    the clock is refreshed in place. Message boxes are lines on standard error and never wait.
//  - SIGTERM and SIGHUP end the program as the end of a Windows session does: no question, no autostart
//    entry, exit code 0.
//  - SIGINT (Ctrl+C) with a terminal on standard input (and the program in its foreground) is the close request: the exit question is asked on
//    the terminal ("s", "sim", "y" or "yes" in any case is yes; anything else, end of input or a second
//    Ctrl+C is no). Without a terminal it ends the program like SIGTERM.
// Exit codes as on Windows: 0 for every orderly end, 1 when start-up fails.

#include "app/BrevantDataSnap.h"

namespace brevant::hosts {

// Builds the headless program around `statusConnection` and `createServerContainer` and runs it; returns the
// exit code. Blocks SIGINT, SIGTERM and SIGHUP in the calling thread first, so call it before any other
// thread starts.
int runLinuxHost(app::StatusConnection& statusConnection, app::ServerContainerFactory createServerContainer,
                 std::function<void()> finalization = [] {});

}  // namespace brevant::hosts
