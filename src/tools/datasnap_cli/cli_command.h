#pragma once
// datasnap-cli: the administrator's client for a Brevant DataSnap server. It connects with a user name and a
// password (read from standard input, or asked for on a terminal) and runs one command:
//   echo TEXT | reverse TEXT              the server's two text methods
//   providers                             the exported provider names
//   records PROVIDER [--sql SQL] [--param NAME[:TYPE]=VALUE]... [--count N] [--packet N]
//                    [--format table|csv|json]
//                                         the provider's rows, fetched packet by packet as a TClientDataSet
//                                         does (progress on standard error when it takes more than one)
//   params PROVIDER                       the provider's parameter list
//   execute PROVIDER --sql SQL [--param ...]   runs a statement, shows the output parameters
// The logic is here, free of the platform, so tests can drive it against a real server.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "datasnap/client/datasnap_client.h"

namespace brevant::tools {

struct CliConsole {
  std::ostream& out;
  std::ostream& err;
  // Reads the password line (without echo on a terminal); nothing when input ended.
  std::function<std::optional<std::string>(std::string_view prompt)> readSecret;
};

using ClientConnector =
    std::function<std::unique_ptr<datasnap::client::DataSnapClient>(const std::string& host, std::uint16_t port)>;

// Exit codes: 0 done, 1 the server could not be reached or refused the request, 2 bad use.
int runDataSnapCli(const std::vector<std::string>& args, CliConsole& console,
                   const ClientConnector& connector = datasnap::client::DataSnapClient::open);

}  // namespace brevant::tools
