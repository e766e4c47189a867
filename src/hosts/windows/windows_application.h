#pragma once
// BrevantDataSnap.exe: the application object on Windows (message loop, show command, end of the user's
// session, the default exception handler's boxes and the last-chance report) around the status window.

#include <windows.h>

#include "app/BrevantDataSnap.h"

namespace brevant::hosts {

// Builds the Windows program around `statusConnection` and `createServerContainer` and runs it on the calling
// thread, which becomes the user-interface thread; returns the exit code.
int runWindowsHost(app::StatusConnection& statusConnection, app::ServerContainerFactory createServerContainer,
                   std::function<void()> finalization = [] {});

}  // namespace brevant::hosts
