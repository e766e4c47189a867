#pragma once
// The Firebird client library, loaded at run time on first use, as a data-access driver loads its vendor
// library: libfbclient.so.2 on Linux, fbclient.dll on Windows. Nothing links against it.

#include <string>
#include <string_view>

namespace brevant::firebird {

// The file name this platform loads.
std::string_view clientLibraryName();

// Loads the client library unless it is loaded already; safe to call from several threads at once. A
// library that cannot be loaded raises ClientLibraryError "client library not found: <name>", followed by the
// system's reason in parentheses; the next call tries again.
void loadClientLibrary();

// Loads the named library and checks that it is a Firebird 3 client, without making it this process's
// client. Raises ClientLibraryError as loadClientLibrary does.
void checkClientLibrary(const std::string& fileName);

// Ends whatever the client still holds (attachments, its own threads), so that the process can exit
// cleanly. Call once, just before the process exits; nothing of the layer is usable afterwards. Does
// nothing when the library was never loaded.
void shutdownClientLibrary();

}  // namespace brevant::firebird
