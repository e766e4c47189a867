// datasnap_test_client: one call to a DataSnap server from the command line, for end-to-end scripts.
//   datasnap_test_client HOST PORT USER PASSWORD echo|reverse TEXT
//   datasnap_test_client HOST PORT USER PASSWORD platform|providers
//   datasnap_test_client HOST PORT USER PASSWORD records PROVIDER     (AS_GetRecords of all rows: count, size)
// Connects (handshake, connect, GetDatabase as TSQLConnection does), makes the call, disconnects and prints
// the result on standard output. A refusal or failure goes to standard error with exit code 1; bad use
// exits with 2.

#include <iostream>
#include <string>

#include "datasnap/client/datasnap_client.h"
#include "settings/text_encoding.h"

int main(int argc, char** argv) {
  using brevant::settings::utf16ToUtf8;
  using brevant::settings::utf8ToUtf16;
  const std::string usage =
      "usage: datasnap_test_client HOST PORT USER PASSWORD echo|reverse TEXT | records PROVIDER | platform|providers";
  if (argc < 6) {
    std::cerr << usage << std::endl;
    return 2;
  }
  const std::string method = argv[5];
  const bool withText = method == "echo" || method == "reverse" || method == "records";
  if ((withText && argc != 7) || (!withText && argc != 6)) {
    std::cerr << usage << std::endl;
    return 2;
  }
  try {
    auto client = brevant::datasnap::client::DataSnapClient::open(argv[1], static_cast<std::uint16_t>(std::stoi(argv[2])));
    client->connect({utf8ToUtf16(argv[3]), utf8ToUtf16(argv[4])});
    client->getDatabase();
    std::u16string result;
    if (method == "echo") {
      result = client->echoString(utf8ToUtf16(argv[6]));
    } else if (method == "reverse") {
      result = client->reverseString(utf8ToUtf16(argv[6]));
    } else if (method == "records") {
      const auto records = client->getRecords(utf8ToUtf16(argv[6]), -1, 1, u"", brevant::datasnap::Variant::null(),
                                              brevant::datasnap::Variant());
      const std::size_t size = records.packet.isByteArray() ? records.packet.asArray().packed.size() : 0;
      result = utf8ToUtf16(std::to_string(records.recsOut) + " records, " + std::to_string(size) + " bytes");
    } else if (method == "platform") {
      result = client->getPlatformName();
    } else if (method == "providers") {
      result = client->getProviderNames();
    } else {
      std::cerr << usage << std::endl;
      return 2;
    }
    client->disconnect();
    std::cout << utf16ToUtf8(result) << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << "datasnap_test_client: " << error.what() << std::endl;
    return 1;
  }
}
