// The reading rules of registry values, run against every registry back end of the platform.

#include <gtest/gtest.h>

#include "settings/registry_reader.h"
#include "support/registry_under_test.h"

namespace brevant::testing {
namespace {

using settings::ERegistryException;
using settings::RegistryType;
using settings::RegistryValue;

// All back ends use this one key path. SetUp creates it, and each table case deletes its value
// before planting the next one.
constexpr std::string_view kTestKey = "Software\\BrevantDataSnapTests\\Values";

// Parameterized over registryBackEnds(), so the same rules are checked on every store the test
// program lists.
class RegistryReaderTest : public ::testing::TestWithParam<RegistryUnderTest> {
 protected:
  // Each test starts from a fresh registry from the back end's make function and opens the test
  // key, creating it if absent.
  void SetUp() override {
    registry = GetParam().make();
    key = registry->openOrCreateKey(kTestKey);
    ASSERT_NE(key, nullptr);
  }

  // The message of the ERegistryException `read` raises, or "" when it raises none.
  template <typename Read>
  static std::string failureOf(Read&& read) {
    try {
      read();
    } catch (const ERegistryException& error) {
      return error.what();
    }
    return "";
  }

  std::unique_ptr<settings::Registry> registry;
  std::unique_ptr<settings::RegistryKey> key;
};

struct IntegerCase {
  const char* what;
  std::optional<RegistryValue> stored;
  std::int32_t expected;
  const char* failure;  // "" when the read succeeds
};

// readInteger succeeds only on a DWORD. Data is first fetched into four bytes, so anything longer
// fails the fetch, while data that fits but has another type fails the type check. For example,
// "1" plus its terminator is 2 UTF-16 units, which is 4 bytes and gives the type error, but "10"
// is 6 bytes and fails the fetch. 0xFFFFFFFF reads as -1 because the bytes are taken as a signed
// 32-bit integer.
TEST_P(RegistryReaderTest, IntegersAreFetchedIntoFourBytes) {
  const IntegerCase cases[] = {
      {"dword 1", dwordValue(1), 1, ""},
      {"dword 0", dwordValue(0), 0, ""},
      {"all bits set", dwordValue(0xFFFFFFFF), -1, ""},
      {"absent", std::nullopt, 0, "Failed to get data for 'Number'"},
      {"one-character string fits four bytes", stringValue("1"), 0, "Invalid data type for 'Number'"},
      {"longer string does not fit", stringValue("10"), 0, "Failed to get data for 'Number'"},
      {"eight binary bytes", rawValue(RegistryType::Binary, {1, 2, 3, 4, 5, 6, 7, 8}), 0,
       "Failed to get data for 'Number'"},
      {"four binary bytes", rawValue(RegistryType::Binary, {1, 0, 0, 0}), 0, "Invalid data type for 'Number'"},
      {"qword", rawValue(RegistryType::QWord, {1, 0, 0, 0, 0, 0, 0, 0}), 0, "Failed to get data for 'Number'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Deleting first makes the absent case really absent and keeps an earlier case's value from
    // leaking into the next.
    key->deleteValue("Number");
    if (c.stored) key->setValue("Number", *c.stored);
    // The read goes through a second, newly opened handle rather than the one that wrote the
    // value.
    const auto reopened = registry->openOrCreateKey(kTestKey);
    std::int32_t read = 0;
    EXPECT_EQ(failureOf([&] { read = settings::readInteger(reopened.get(), "Number"); }), c.failure);
    // The read value is checked only when no failure is expected.
    if (std::string_view(c.failure).empty()) {
      EXPECT_EQ(read, c.expected);
    }
  }
}

struct StringCase {
  const char* what;
  std::optional<RegistryValue> stored;
  const char* expected;
  const char* failure;
};

// readString accepts String and ExpandString and returns the text up to the first NUL, whether or
// not a terminator is stored; expandable text is returned unexpanded. An absent value, or empty
// String or Binary data, reads as "", but non-empty data of any other type raises a type error.
TEST_P(RegistryReaderTest, StringsFollowTheReadingRules) {
  const StringCase cases[] = {
      {"plain", stringValue("srv01"), "srv01", ""},
      {"accents survive", stringValue("C:\\Dados\\Ribeirão Preto\\São José.FDB"),
       "C:\\Dados\\Ribeirão Preto\\São José.FDB", ""},
      {"absent", std::nullopt, "", ""},
      {"no data at all", rawValue(RegistryType::String, {}), "", ""},
      {"empty binary data reads as empty", rawValue(RegistryType::Binary, {}), "", ""},
      {"ends at the first NUL", utf16Value(RegistryType::String, std::u16string_view(u"abc\0def\0", 8)), "abc", ""},
      {"without terminator", utf16Value(RegistryType::String, u"xyz"), "xyz", ""},
      {"expandable, taken as stored", rawValue(RegistryType::ExpandString, settings::registryStringData("%TEMP%\\db")),
       "%TEMP%\\db", ""},
      {"dword", dwordValue(7), "", "Invalid data type for 'Text'"},
      {"binary", rawValue(RegistryType::Binary, {0x41, 0}), "", "Invalid data type for 'Text'"},
      {"multi-string", rawValue(RegistryType::MultiString, settings::registryStringData("a")), "",
       "Invalid data type for 'Text'"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    key->deleteValue("Text");
    if (c.stored) key->setValue("Text", *c.stored);
    const auto reopened = registry->openOrCreateKey(kTestKey);
    std::string read;
    EXPECT_EQ(failureOf([&] { read = settings::readString(reopened.get(), "Text"); }), c.failure);
    // Checked in every case: where the read throws, read keeps its initial empty value.
    EXPECT_EQ(read, c.expected);
  }
}

// A null key behaves like an absent value: readInteger raises the fetch error and readString
// returns "".
TEST_P(RegistryReaderTest, AKeyThatIsNotOpenReadsLikeAMissingValue) {
  EXPECT_EQ(failureOf([] { settings::readInteger(nullptr, "Conexao"); }), "Failed to get data for 'Conexao'");
  EXPECT_EQ(settings::readString(nullptr, "Servidor"), "");
}

// Every value must come back with its type and bytes unchanged, and names must match regardless of
// case, for example Value0 is written and VALUE0 is read.
TEST_P(RegistryReaderTest, ValuesKeepTypeAndBytesAndNamesIgnoreCase) {
  const RegistryValue values[] = {
      dwordValue(0x80000001),
      stringValue("Olá, \"mundo\" \\ [x]"),
      rawValue(RegistryType::ExpandString, settings::registryStringData("%APPDATA%\\x")),
      rawValue(RegistryType::Binary, {0, 1, 2, 0xFE, 0xFF}),
      rawValue(RegistryType::MultiString, settings::registryStringData("a\nb")),
      rawValue(RegistryType::QWord, {1, 2, 3, 4, 5, 6, 7, 8}),
  };
  int n = 0;
  for (const auto& value : values) key->setValue("Value" + std::to_string(n++), value);
  // openKey never creates a key, so a key that was not kept would show up here as null.
  const auto reopened = registry->openKey(kTestKey);
  ASSERT_NE(reopened, nullptr);
  n = 0;
  for (const auto& value : values) EXPECT_EQ(reopened->value("VALUE" + std::to_string(n++)), value);
}

TEST_P(RegistryReaderTest, WritesReadBackThroughTheRules) {
  settings::writeInteger(*key, "Conexao", -1);
  settings::writeString(*key, "BancoDados", "C:\\DATA\\SALES.FDB");
  const auto reopened = registry->openKey(kTestKey);
  // The names are read back in a different case from how they were written, and -1 survives the
  // DWORD round trip.
  EXPECT_EQ(settings::readInteger(reopened.get(), "conexao"), -1);
  EXPECT_EQ(settings::readString(reopened.get(), "bancodados"), "C:\\DATA\\SALES.FDB");
}

TEST_P(RegistryReaderTest, DeletingAMissingValueIsNoError) {
  // Deleting a value that was never written must raise nothing.
  EXPECT_NO_THROW(key->deleteValue("NeverWritten"));
}

// The path must be absent at first. After creation it must be visible through openKey and through
// the back end's own hasKey check.
TEST_P(RegistryReaderTest, CreatingAKeyPersistsIt) {
  constexpr std::string_view path = "Software\\BrevantDataSnapTests\\Created\\Deeper";
  EXPECT_EQ(registry->openKey(path), nullptr);
  EXPECT_NE(registry->openOrCreateKey(path), nullptr);
  EXPECT_NE(registry->openKey(path), nullptr);
  EXPECT_TRUE(GetParam().hasKey(*registry, path));
}

// Each instantiation is named after its back end, so a failure shows which store failed.
INSTANTIATE_TEST_SUITE_P(BackEnds, RegistryReaderTest, ::testing::ValuesIn(registryBackEnds()),
                         [](const auto& backEnd) { return backEnd.param.name; });

}  // namespace
}  // namespace brevant::testing
