#pragma once
// TServerMethods1 (unit ServerMethodsUnit1): the server methods module. Every client session that calls the
// class gets its own instance, created at the session's first call on it, with its own Firebird connection
// Conexao and its own provider catalogue on that connection; the instance is freed, and Conexao closed, when
// the session ends.
//
// Remote methods (the parameter lists are what prepare replies carry, byte for byte):
//   EchoString(Value: string): string           Value unchanged
//   ReverseString(Value: string): string        Value's UTF-16 code units in reverse order
//   DSServerModuleCreate(Sender: TObject)       the creation steps again; Sender is ignored
//   AS_ApplyUpdates, AS_GetRecords, AS_DataRequest, AS_GetProviderNames, AS_GetParams, AS_RowRequest,
//   AS_Execute                                  the provider operations, handed to the catalogue
//
// Creation: the module is built (Conexao closed, with its template), then its creation handler
// DSServerModuleCreate runs: the database account into User_Name and Password, ApplyDatabaseLocation, open
// Conexao. A failure there goes to the application's default exception handler (on Windows a box that holds
// this session's thread until it is answered) and the module is created all the same, Conexao closed.
//
// Errors of a call reach the client as: ProviderError with its own class and code; the Firebird client's
// errors as TDBXError with the DBX vendor-error code (33); registry errors as ERegistryException, 5; anything
// else as Exception, 5.

#include <memory>
#include <string>
#include <string_view>

#include "datasnap/server/server_class.h"
#include "firebird/connection.h"
#include "providers/provider_operations.h"
#include "settings/account_settings.h"
#include "settings/connection_params.h"
#include "settings/registry.h"

namespace brevant::app {

// What a module reads at its creation. Both outlive every module and are only read.
struct ServerMethodsEnvironment {
  settings::Registry& registry;
  const settings::AccountSettings& accounts;
};

class TServerMethods1 final : public datasnap::server::ServerClassInstance {
 public:
  // Builds the module from its description; the creation handler is the caller's to run.
  explicit TServerMethods1(const ServerMethodsEnvironment& environment);
  ~TServerMethods1() override;

  // The class as the server publishes it, named "TServerMethods1"; its instances are created with their
  // creation handler run through the default exception handler.
  static std::shared_ptr<const datasnap::server::ServerClass> classReference(const ServerMethodsEnvironment& environment);
  // Conexao's parameter template, before the account and the location are applied.
  static settings::ConnectionParams conexaoTemplate();

  firebird::Connection Conexao;

  void DSServerModuleCreate();
  std::u16string EchoString(std::u16string_view Value) const;
  std::u16string ReverseString(std::u16string_view Value) const;

  void invoke(std::size_t methodIndex, datasnap::server::MethodCall& call) override;

 private:
  void invokeProviderOperation(std::size_t methodIndex, datasnap::server::MethodCall& call);

  ServerMethodsEnvironment environment_;
  std::unique_ptr<providers::ProviderOperations> providers_;
};

}  // namespace brevant::app
