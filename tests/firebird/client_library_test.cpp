// Loading the Firebird client library at run time.

#include <gtest/gtest.h>

#include "firebird/client_library.h"
#include "firebird/errors.h"

namespace brevant::firebird {
namespace {

// Runs the loader and returns the message of a ClientLibraryError, or an empty string if loading
// succeeds; any other exception propagates to the test.
std::string failureOf(void (*load)()) {
  try {
    load();
  } catch (const ClientLibraryError& error) {
    return error.what();
  }
  return "";
}

// rfind starting at position 0 can only match at the start, so this is a prefix test.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

TEST(ClientLibraryTest, LoadsThePlatformsLibraryByName) {
#ifdef _WIN32
  EXPECT_EQ(clientLibraryName(), "fbclient.dll");
#else
  EXPECT_EQ(clientLibraryName(), "libfbclient.so.2");
#endif
}

TEST(ClientLibraryTest, AMissingLibraryIsNamedInTheError) {
  // Only the start of the message is checked, so the loader may add further detail after the
  // library name.
  const std::string failure = failureOf([] { checkClientLibrary("brevant-no-such-client-library-3"); });
  EXPECT_TRUE(startsWith(failure, "client library not found: brevant-no-such-client-library-3")) << failure;
}

TEST(ClientLibraryTest, ALibraryWithoutTheClientEntryPointIsRefused) {
#ifdef _WIN32
  // A system library that is present on the platform but lacks the entry point the check requires.
  const std::string other = "kernel32.dll";
#else
  const std::string other = "libc.so.6";
#endif
  try {
    checkClientLibrary(other);
    FAIL() << "accepted " << other;
  } catch (const ClientLibraryError& error) {
    EXPECT_EQ(std::string(error.what()), "not a Firebird 3 client library: " + other);
  }
}

TEST(ClientLibraryTest, ThePlatformsClientLoadsOrIsReportedMissing) {
  const std::string failure = failureOf(loadClientLibrary);
#ifdef _WIN32
  // On Windows an installed client is not an error, so the test skips instead of failing.
  if (failure.empty()) GTEST_SKIP() << clientLibraryName() << " is installed here";
  EXPECT_TRUE(startsWith(failure, "client library not found: fbclient.dll")) << failure;
#else
  EXPECT_EQ(failure, "");  // the Linux build depends on Firebird's client being installed
#endif
}

}  // namespace
}  // namespace brevant::firebird
