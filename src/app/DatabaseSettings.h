#pragma once
// Where the database is and which accounts are used; shared by the status window and the server methods
// module.
//
// The location comes from the business product's own registry key, HKCU\Software\Orbenza\Database, which
// this program reads at every connection set-up and never writes:
//   Conexao     32-bit integer   0: local form; any other value: remote form
//   Servidor    string           the Firebird server's host (remote form only)
//   BancoDados  string           the database path or name
// Remote form: Servidor + ":" + BancoDados, joined exactly as read. Local form: BancoDados as read.

#include <string_view>

#include "settings/account_settings.h"
#include "settings/connection_params.h"
#include "settings/registry.h"

namespace brevant::app {

inline constexpr std::string_view kDatabaseSettingsKey = "\\Software\\Orbenza\\Database";

// Writes the database location into the "DataBase" entry of `params` (an empty local path removes the entry).
// Creates the key when it is absent. On failure raises settings::ERegistryException and leaves `params` as
// it was.
void ApplyDatabaseLocation(settings::Registry& registry, settings::ConnectionParams& params);

// Fills the User_Name and Password entries of a connection template from the database account.
void ApplyDatabaseAccount(const settings::Account& account, settings::ConnectionParams& params);

}  // namespace brevant::app
