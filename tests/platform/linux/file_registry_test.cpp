// What the store file adds to the registry contract: atomic, private writes; damaged files reported and
// kept; regedit's UTF-16 exports accepted; parallel readers.

#include "platform/linux/file_registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "settings/registry_reader.h"
#include "support/temp_dir.h"

namespace brevant::testing {
namespace {

using platform::FileRegistry;

// Reads the file in binary mode so that line endings and encoding are compared exactly as they are
// stored on disk.
std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Creates any missing parent folders first, so a store can be seeded in a folder that does not
// exist yet. Binary mode keeps bytes such as the UTF-16 export unchanged.
void writeFile(const std::filesystem::path& path, std::string_view text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(FileRegistry, WritesAPrivateFileAtomically) {
  TempDir dir;
  const auto file = dir / "cfg" / "registry.reg";
  FileRegistry registry(file);
  // The key handle is a temporary. Writing the value through it is what makes the registry persist
  // the file, which the stat below then inspects.
  settings::writeString(*registry.openOrCreateKey("Software\\Orbenza\\Database"), "Servidor", "srv01");

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared; 0600
  // means the owner can read and write and nobody else has access.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(readFile(file),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Orbenza\\Database]\n"
            "\"Servidor\"=\"srv01\"\n");
  // Nothing but the store and its lock file is left behind.
  std::vector<std::string> names;
  // Listing the folder catches any temporary file left behind by the replace step.
  for (const auto& entry : std::filesystem::directory_iterator(file.parent_path()))
    names.push_back(entry.path().filename().string());
  // The order of directory_iterator is unspecified, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"registry.reg", "registry.reg.lock"}));
}

TEST(FileRegistry, ADamagedFileIsReportedWithItsLineAndNeverOverwritten) {
  TempDir dir;
  const auto file = dir / "registry.reg";
  const std::string damaged =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Orbenza\\Database]\n\"Conexao\"=dword:zz\n";
  writeFile(file, damaged);
  FileRegistry registry(file);

  // Three calls must each fail the same way: two that may create a key, one of them for a key
  // other than the damaged one, and one that only opens.
  for (int attempt = 0; attempt < 3; ++attempt) {
    try {
      switch (attempt) {
        case 0: registry.openOrCreateKey("Software\\Orbenza\\Database"); break;
        case 1: registry.openOrCreateKey("Software\\Other"); break;
        default: registry.openKey("Software\\Orbenza\\Database"); break;
      }
      // Reached only when the call returned without throwing.
      ADD_FAILURE() << "no error";
    } catch (const settings::ERegistryException& error) {
      const std::string message = error.what();
      EXPECT_NE(message.find(file.string()), std::string::npos) << message;
      EXPECT_NE(message.find("line 4"), std::string::npos) << message;
    }
  }
  // Compared byte for byte, so none of the failed attempts may have rewritten the damaged file.
  EXPECT_EQ(readFile(file), damaged);
}

TEST(FileRegistry, AcceptsARegeditExportInUtf16) {
  TempDir dir;
  const auto file = dir / "registry.reg";
  // The text begins with a byte order mark and uses CRLF line endings, a non-ASCII letter and
  // doubled backslashes inside the string value.
  const std::u16string text =
      u"\xFEFFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Orbenza\\Database]\r\n"
      u"\"Conexao\"=dword:00000000\r\n\"BancoDados\"=\"C:\\\\Dados\\\\Gestão.FDB\"\r\n\r\n";
  std::string bytes;
  // Each UTF-16 unit is written little-endian, low byte first, so the mark at the start becomes
  // the bytes FF FE.
  for (char16_t unit : text) bytes += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  writeFile(file, bytes);

  FileRegistry registry(file);
  // A leading backslash and different letter case must still find the key stored in the export.
  const auto key = registry.openKey("\\SOFTWARE\\orbenza\\DATABASE");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(settings::readInteger(key.get(), "Conexao"), 0);
  // The doubled backslashes of the export come back as single ones, and the non-ASCII letter
  // survives the conversion to a narrow string.
  EXPECT_EQ(settings::readString(key.get(), "BancoDados"), "C:\\Dados\\Gestão.FDB");
}

TEST(FileRegistry, AFolderThatCannotBeWrittenMeansTheKeyCannotBeCreated) {
  // Root ignores permission bits, so for root the folder would stay writable and the test would
  // prove nothing.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
  TempDir dir;
  std::filesystem::create_directories(dir / "locked");
  ::chmod((dir / "locked").c_str(), 0500);
  // The folder was set to 0500, which removes its write permission, so the store cannot be created
  // inside it.
  FileRegistry registry(dir / "locked" / "registry.reg");
  // The failure shows up as a null key, not as an exception.
  EXPECT_EQ(registry.openOrCreateKey("Software\\Orbenza\\Database"), nullptr);
}

TEST(FileRegistry, AStoreThatCannotBeCreatedMeansTheKeyCannotBeCreated) {
  TempDir dir;
  // A regular file occupies the path where the store's folder must be created, so creating that
  // folder fails.
  writeFile(dir / "not-a-folder", "x");
  FileRegistry registry(dir / "not-a-folder" / "registry.reg");
  EXPECT_EQ(registry.openOrCreateKey("Software\\Orbenza\\Database"), nullptr);
}

TEST(FileRegistry, ManyThreadsReadWhileAnotherProcessStyleWriterReplacesTheFile) {
  TempDir dir;
  const auto file = dir / "registry.reg";
  {
    // Scoped so that the setup instance is destroyed before the readers start.
    FileRegistry setup(file);
    const auto key = setup.openOrCreateKey("Software\\Orbenza\\Database");
    settings::writeInteger(*key, "Conexao", 1);
    settings::writeString(*key, "Servidor", "srv01");
  }
  FileRegistry registry(file);
  std::atomic<bool> stop = false;
  std::atomic<int> failures = 0;
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      // Every read must see both original values; a missing key or a half-written file counts as a
      // failure.
      while (!stop) {
        const auto key = registry.openKey("Software\\Orbenza\\Database");
        if (!key || settings::readInteger(key.get(), "Conexao") != 1 ||
            settings::readString(key.get(), "Servidor") != "srv01")
          ++failures;
      }
    });
  }
  FileRegistry writer(file);  // a separate instance, as another process would have
  // The writer rewrites the file 200 times under a different key, so the values the readers check
  // must never change.
  for (int i = 0; i < 200; ++i)
    settings::writeString(*writer.openOrCreateKey("Software\\BrevantDataSnap"), "Counter", std::to_string(i));
  stop = true;
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(failures, 0);
  // The reading instance sees the other instance's last write: the loop ends at i = 199.
  EXPECT_EQ(settings::readString(registry.openKey("Software\\BrevantDataSnap").get(), "Counter"), "199");
}

}  // namespace
}  // namespace brevant::testing
