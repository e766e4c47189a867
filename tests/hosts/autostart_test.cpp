// The autostart entry a confirmed exit writes into the per-user Run key.

#include <gtest/gtest.h>

#include "app/autostart.h"
#include "settings/registry_reader.h"
#include "support/memory_registry.h"
#include "support/registry_under_test.h"

namespace brevant::testing {
namespace {

// Each case starts from a fresh in-memory registry, sometimes seeded with a value of the name.
// write must leave the path in double quotes as a string value, whatever was there before, and
// must close every handle it opened.
TEST(RunKeyAutostart, WritesTheQuotedProgramPath) {
  struct Case {
    const char* what;
    std::optional<settings::RegistryValue> before;
    std::string path;
    settings::RegistryValue stored;
  };
  const Case cases[] = {
      {"path with blanks, key absent", std::nullopt, "C:\\Program Files\\Brevant\\BrevantDataSnap.exe",
       stringValue("\"C:\\Program Files\\Brevant\\BrevantDataSnap.exe\"")},
      {"same entry again", stringValue("\"C:\\Brevant\\BrevantDataSnap.exe\""), "C:\\Brevant\\BrevantDataSnap.exe",
       stringValue("\"C:\\Brevant\\BrevantDataSnap.exe\"")},
      {"overwrites another program's value of the name, any type", dwordValue(7), "D:\\Ação\\BrevantDataSnap.exe",
       stringValue("\"D:\\Ação\\BrevantDataSnap.exe\"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryRegistry registry;
    if (c.before) registry.openOrCreateKey(app::kRunKey)->setValue("BrevantDataSnap", *c.before);
    app::RunKeyAutostart(registry).write(c.path);
    // The key is opened by its literal path rather than kRunKey, so the test also pins where
    // kRunKey points. This handle is the single one the count below allows.
    const auto key = registry.openKey("Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->value("BrevantDataSnap"), c.stored);
    EXPECT_EQ(registry.openHandles, 1) << "only the test's own handle is open";
  }
}

// Whether creating the key or setting the value fails, the error names the value, and no handle
// may stay open after the throw.
TEST(RunKeyAutostart, FailuresNameTheValue) {
  struct Case {
    const char* what;
    bool refuseKeys, failWrites;
  };
  for (const Case& c : {Case{"key cannot be created", true, false}, Case{"value cannot be set", false, true}}) {
    SCOPED_TRACE(c.what);
    MemoryRegistry registry;
    registry.refuseToCreateKeys = c.refuseKeys;
    registry.failWrites = c.failWrites;
    try {
      app::RunKeyAutostart(registry).write("C:\\BrevantDataSnap.exe");
      FAIL() << "no failure";
    } catch (const settings::ERegistryException& error) {
      EXPECT_STREQ(error.what(), "Failed to set data for 'BrevantDataSnap'");
    }
    EXPECT_EQ(registry.openHandles, 0);
  }
}

}  // namespace
}  // namespace brevant::testing
