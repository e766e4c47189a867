/*
 * Tests the .reg text reader and writer. parseRegFile must accept an export in UTF-8 or in
 * UTF-16LE with a byte-order mark, and formatRegFile followed by parseRegFile must preserve every
 * kind of value. The writer must emit the plain forms seen in an export, repeated sections must
 * merge with later entries winning, and damaged input must raise RegFileSyntaxError carrying its
 * line. Values are compared as a type plus raw bytes, built with the shared test builders.
 */
#include "settings/reg_file_format.h"

#include <gtest/gtest.h>

#include "settings/registry_reader.h"
#include "support/registry_under_test.h"

namespace brevant::settings {
namespace {

using testing::dwordValue;
using testing::rawValue;
using testing::stringValue;

// Copies the text byte for byte, so the parser sees the UTF-8 exactly as written in the source.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Produces the UTF-16LE form by reusing registryStringData and dropping the two-byte terminator it
// appends, behind the FF FE byte-order mark.
std::vector<std::uint8_t> utf16leWithBom(std::string_view utf8) {
  std::vector<std::uint8_t> out{0xFF, 0xFE};
  const auto data = registryStringData(utf8);
  out.insert(out.end(), data.begin(), data.end() - 2);
  return out;
}

// Written the way the platform's registry editor exports: CRLF line ends, doubled backslashes
// inside quoted strings, hex(2) holding UTF-16LE bytes for an expandable string, a hex list
// continued onto the next line with a trailing backslash, and @ naming the default value.
constexpr std::string_view kRegeditExport =
    "Windows Registry Editor Version 5.00\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Orbenza\\Database]\r\n"
    "\"Conexao\"=dword:00000001\r\n"
    "\"Servidor\"=\"srv01\"\r\n"
    "\"BancoDados\"=\"C:\\\\DADOS\\\\SÃO PAULO.FDB\"\r\n"
    "\"Caminho\"=hex(2):25,00,54,00,45,00,4d,00,50,00,25,00,00,00\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03,04\r\n"
    "@=\"default\"\r\n"
    "\r\n";

TEST(RegFileFormat, ReadsWhatRegeditExports) {
  for (const auto& input : {bytes(kRegeditExport), utf16leWithBom(kRegeditExport)}) {
    const RegFile file = parseRegFile(input);
    ASSERT_EQ(file.keys.size(), 1u);
    const RegFileKey& key = file.keys[0];
    EXPECT_EQ(key.path, "HKEY_CURRENT_USER\\Software\\Orbenza\\Database");
    // Value names are found without regard to case, so conexao finds Conexao.
    EXPECT_EQ(*key.find("conexao"), dwordValue(1));
    EXPECT_EQ(*key.find("Servidor"), stringValue("srv01"));
    EXPECT_EQ(*key.find("BancoDados"), stringValue("C:\\DADOS\\SÃO PAULO.FDB"));
    // hex(2) bytes are kept exactly as listed; here they equal registryStringData of %TEMP%,
    // terminator included.
    EXPECT_EQ(*key.find("Caminho"), rawValue(RegistryType::ExpandString, registryStringData("%TEMP%")));
    EXPECT_EQ(*key.find("Blob"), rawValue(RegistryType::Binary, {1, 2, 3, 4}));
    // The default value, written as @, is stored and found under the empty name.
    EXPECT_EQ(*key.find(""), stringValue("default"));
  }
}

TEST(RegFileFormat, EveryValueSurvivesARoundTrip) {
  RegFile file;
  RegFileKey& key = file.findOrAdd("HKEY_CURRENT_USER\\Software\\Test");
  key.set("dword", dwordValue(0xDEADBEEF));
  key.set("string", stringValue("aspas \" e barra \\ e ç"));
  key.set("empty string", stringValue(""));
  // From here on are values the text form must still reproduce exactly: zero-length data, strings
  // without a terminator, strings with embedded NULs, a line break or a lone surrogate, data too
  // short for its type, and a type number with no named form.
  key.set("no data", rawValue(RegistryType::String, {}));
  key.set("unterminated", testing::utf16Value(RegistryType::String, u"abc"));
  key.set("embedded NUL", testing::utf16Value(RegistryType::String, std::u16string_view(u"a\0b\0", 4)));
  key.set("line break", stringValue("one\r\ntwo"));
  key.set("lone surrogate", testing::utf16Value(RegistryType::String, std::u16string_view(u"\xD800\0", 2)));
  key.set("expand", rawValue(RegistryType::ExpandString, registryStringData("%APPDATA%")));
  key.set("binary", rawValue(RegistryType::Binary, std::vector<std::uint8_t>(100, 0xAB)));
  key.set("empty binary", rawValue(RegistryType::Binary, {}));
  key.set("short dword", rawValue(RegistryType::DWord, {1, 2}));
  key.set("qword", rawValue(RegistryType::QWord, {1, 2, 3, 4, 5, 6, 7, 8}));
  key.set("odd type", RegistryValue{0x1234, {9}});
  key.set("", stringValue("default"));
  // A copy of the first key's values, taken as the expected result after parsing the text back.
  const auto values = key.values;
  // A key with no values must still come back as its own section.
  file.findOrAdd("HKEY_LOCAL_MACHINE\\Other");

  const std::string text = formatRegFile(file);
  const RegFile again = parseRegFile(bytes(text));
  ASSERT_EQ(again.keys.size(), 2u);
  EXPECT_EQ(again.keys[0].values, values) << text;
  EXPECT_EQ(again.keys[1].path, "HKEY_LOCAL_MACHINE\\Other");
  // Formatting the parsed file must give the same text again, so the writer's output is stable
  // across a round trip.
  EXPECT_EQ(formatRegFile(again), text);
}

TEST(RegFileFormat, WritesTheFormsAnAdministratorExpects) {
  RegFile file;
  RegFileKey& key = file.findOrAdd("HKEY_CURRENT_USER\\Software\\Orbenza\\Database");
  key.set("Conexao", dwordValue(1));
  key.set("Servidor", stringValue("srv01"));
  key.set("BancoDados", stringValue("C:\\DATA\\SALES.FDB"));
  // The writer uses LF line ends and one blank line after the header. It writes a dword as eight
  // hex digits and doubles backslashes inside strings, and it adds no blank line at the end.
  EXPECT_EQ(formatRegFile(file),
            "Windows Registry Editor Version 5.00\n"
            "\n"
            "[HKEY_CURRENT_USER\\Software\\Orbenza\\Database]\n"
            "\"Conexao\"=dword:00000001\n"
            "\"Servidor\"=\"srv01\"\n"
            "\"BancoDados\"=\"C:\\\\DATA\\\\SALES.FDB\"\n");
}

TEST(RegFileFormat, LaterEntriesWinAndSectionsMerge) {
  const RegFile file = parseRegFile(bytes(
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n"
      "; a comment\n[hkey_current_user\\a]\n\"X\"=dword:2\n\"y\"=\"\"\n"));
  // Both sections name the same key apart from case, so they merge into one key; the line starting
  // with ; is skipped as a comment.
  ASSERT_EQ(file.keys.size(), 1u);
  // Only x and y remain: X replaced x instead of adding a second entry, and dword:1 shows that
  // fewer than eight digits are accepted.
  EXPECT_EQ(file.keys[0].values.size(), 2u);
  EXPECT_EQ(*file.keys[0].find("x"), dwordValue(2));
}

struct BadFile {
  const char* what;
  const char* text;
  std::size_t line;
};

// Each input must be refused with the 1-based line of the fault. A continuation that runs past the
// end reports the line where the value started (3), and both deletion forms, a value set to - and
// a key in [-...], are rejected rather than applied.
TEST(RegFileFormat, DamagedFilesAreRejectedWithTheirLine) {
  const BadFile cases[] = {
      {"empty file", "", 1},
      {"wrong header", "REGEDIT4\n", 1},
      {"value before any key", "Windows Registry Editor Version 5.00\n\"a\"=\"b\"\n", 2},
      {"unterminated key", "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A\n", 3},
      {"unterminated name", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a=\"b\"\n", 3},
      {"missing '='", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\" \"b\"\n", 3},
      {"unterminated string", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\n", 3},
      {"text after string", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=\"b\"x\n", 3},
      {"dword too long", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:123456789\n", 3},
      {"dword not hex", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=dword:xyz\n", 3},
      {"bad byte", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,zz\n", 3},
      {"byte too wide", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:123\n", 3},
      {"continuation past the end", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=hex:01,\\\n", 3},
      {"unknown value form", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=qword:1\n", 3},
      {"value deletion", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"a\"=-\n", 3},
      {"key deletion", "Windows Registry Editor Version 5.00\n[-HKEY_CURRENT_USER\\A]\n", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Only RegFileSyntaxError is caught; any other exception escapes and fails the test.
    try {
      parseRegFile(bytes(c.text));
      ADD_FAILURE() << "accepted";
    } catch (const RegFileSyntaxError& error) {
      EXPECT_EQ(error.line(), c.line) << error.what();
    }
  }
}

}  // namespace
}  // namespace brevant::settings
