/*
 * Publishes the server methods class and carries out its calls. publishedMethods gives the
 * parameter lists, and ServerMethodsClass creates one TServerMethods1 per instance and runs its
 * creation handler under guarded. invoke receives a method's position in that list, reads the
 * inputs from call.values by parameter ordinal and writes the outputs and the return value back
 * into their own ordinals. Provider, Firebird and registry exceptions are turned into remote
 * failures on the way out. Each module owns its Conexao and a provider catalogue built on that
 * connection.
 */
#include "app/ServerMethodsUnit1.h"

#include "app/DatabaseSettings.h"
#include "app/exception_report.h"
#include "datasnap/server/remote_error.h"
#include "datasnap/wire/ole_variant.h"
#include "firebird/errors.h"
#include "settings/text_encoding.h"

namespace brevant::app {
namespace {

using datasnap::Bytes;
using datasnap::DbxType;
using datasnap::FieldValue;
using datasnap::NullValue;
using datasnap::Variant;
using datasnap::server::inOutStreamValue;
using datasnap::server::inputParameter;
using datasnap::server::MethodCall;
using datasnap::server::MethodDescription;
using datasnap::server::outputParameter;
using datasnap::server::RemoteFailure;
using datasnap::server::returnParameter;

// Each enumerator's value is its method's position in publishedMethods, and invoke dispatches on
// that position, so the two orders must stay the same.
enum Method : std::size_t {
  kDSServerModuleCreate,
  kEchoString,
  kReverseString,
  kApplyUpdates,
  kGetRecords,
  kDataRequest,
  kGetProviderNames,
  kGetParams,
  kRowRequest,
  kExecute,
};

// Each parameter, outputs and the return value included, takes one ordinal in call.values in list
// order. For AS_GetRecords that gives ProviderName 0, Count 1, RecsOut 2, Options 3, CommandText
// 4, ParamReader 5, OwnerDataStream 6 and the return value 7, which are the slots kGetRecords
// reads and writes.
std::vector<MethodDescription> publishedMethods() {
  const auto string = [](std::u16string name) { return inputParameter(std::move(name), DbxType::WideString); };
  const auto integer = [](std::u16string name) { return inputParameter(std::move(name), DbxType::Int32); };
  const auto variant = [](std::u16string name) { return inputParameter(std::move(name), DbxType::Variant); };
  return {
      {u"DSServerModuleCreate",
       {inputParameter(u"Sender", DbxType::JsonValue, datasnap::dbx_subtype::User)}},
      {u"EchoString", {string(u"Value"), returnParameter(DbxType::WideString)}},
      {u"ReverseString", {string(u"Value"), returnParameter(DbxType::WideString)}},
      {u"AS_ApplyUpdates",
       {string(u"ProviderName"), variant(u"DeltaStream"), integer(u"MaxErrors"),
        outputParameter(u"ErrorCount", DbxType::Int32), inOutStreamValue(u"OwnerDataStream"),
        returnParameter(DbxType::Variant)}},
      {u"AS_GetRecords",
       {string(u"ProviderName"), integer(u"Count"), outputParameter(u"RecsOut", DbxType::Int32), integer(u"Options"),
        string(u"CommandText"), inOutStreamValue(u"ParamReader"), inOutStreamValue(u"OwnerDataStream"),
        returnParameter(DbxType::Variant)}},
      {u"AS_DataRequest", {string(u"ProviderName"), variant(u"DataStream"), returnParameter(DbxType::Variant)}},
      {u"AS_GetProviderNames", {returnParameter(DbxType::WideString)}},
      {u"AS_GetParams",
       {string(u"ProviderName"), inOutStreamValue(u"OwnerDataStream"), returnParameter(DbxType::Variant)}},
      {u"AS_RowRequest",
       {string(u"ProviderName"), variant(u"RowStream"), integer(u"RequestType"), inOutStreamValue(u"OwnerDataStream"),
        returnParameter(DbxType::Variant)}},
      {u"AS_Execute",
       {string(u"ProviderName"), string(u"CommandText"), inOutStreamValue(u"ParamReader"),
        inOutStreamValue(u"OwnerDataStream")}},
  };
}

class ServerMethodsClass final : public datasnap::server::ServerClass {
 public:
  // Only a copy of the environment is stored; it refers to the same registry and account settings,
  // and every instance receives the same pair.
  explicit ServerMethodsClass(const ServerMethodsEnvironment& environment) : environment_(environment) {}

  std::u16string name() const override { return u"TServerMethods1"; }
  std::vector<MethodDescription> methods() const override { return publishedMethods(); }
  std::unique_ptr<datasnap::server::ServerClassInstance> createInstance() const override {
    auto module = std::make_unique<TServerMethods1>(environment_);
    // Whatever fails here is reported on the server; the client is not told and the module goes on.
    guarded([&] { module->DSServerModuleCreate(); });
    return module;
  }

 private:
  ServerMethodsEnvironment environment_;
};

// ---- Values of the call -------------------------------------------------------------------------------------

std::u16string textAt(const MethodCall& call, std::size_t ordinal) {
  // at() throws std::out_of_range for an ordinal past the end; a value of any other kind, a null
  // for example, reads as empty text.
  const auto* text = std::get_if<std::u16string>(&call.values.at(ordinal));
  return text ? *text : std::u16string();
}

// A value that is not an integer reads as 0; an int64 is converted to std::int32_t by static_cast.
std::int32_t integerAt(const MethodCall& call, std::size_t ordinal) {
  const auto* n = std::get_if<std::int64_t>(&call.values.at(ordinal));
  return n ? static_cast<std::int32_t>(*n) : 0;
}

// An OleVariant as a stream field carries it: a NULL field is Null, an empty stream Unassigned.
Variant variantAt(const MethodCall& call, std::size_t ordinal) {
  const auto* bytes = std::get_if<Bytes>(&call.values.at(ordinal));
  if (!bytes) return Variant::null();
  if (bytes->empty()) return Variant();
  datasnap::Expected<Variant> value = datasnap::variantFromStream(*bytes);
  // A stream that cannot be read as a variant fails the whole call with InvalidParameter, naming
  // the ordinal, for example "Parameter 1 is not a readable OleVariant: ...".
  if (!value) {
    throw datasnap::server::dbxError(datasnap::server::dbx_error::InvalidParameter,
                                     "Parameter " + std::to_string(ordinal) +
                                         " is not a readable OleVariant: " + value.error().detail);
  }
  return std::move(*value);
}

// A variant with no stream form becomes a NULL field.
FieldValue streamOf(Variant&& value) {
  std::optional<Bytes> stream = datasnap::variantToStream(std::move(value));
  if (!stream) return NullValue{};
  return std::move(*stream);
}

}  // namespace

// The header declares Conexao before environment_ and providers_, so the catalogue is built on a
// connection that already exists; reordering those members would change that.
TServerMethods1::TServerMethods1(const ServerMethodsEnvironment& environment)
    : Conexao(conexaoTemplate()), environment_(environment), providers_(providers::makeProviderCatalogue(Conexao)) {}

TServerMethods1::~TServerMethods1() {
  providers_.reset();  // its datasets go before the connection they run on
}

std::shared_ptr<const datasnap::server::ServerClass> TServerMethods1::classReference(
    const ServerMethodsEnvironment& environment) {
  return std::make_shared<ServerMethodsClass>(environment);
}

// The account entries and the location entry are overwritten by DSServerModuleCreate before
// Conexao is opened.
settings::ConnectionParams TServerMethods1::conexaoTemplate() {
  return {"Database=database.fdb",
          "DriverUnit=Data.DBXFirebird",
          "DriverPackageLoader=TDBXDynalinkDriverLoader,DbxCommonDriver160.bpl",
          "DriverAssemblyLoader=Borland.Data.TDBXDynalinkDriverLoader,Borland.Data.DbxCommonDriver,"
          "Version=16.0.0.0,Culture=neutral,PublicKeyToken=91d62ebb5b0d1b1b",
          "MetaDataPackageLoader=TDBXFirebirdMetaDataCommandFactory,DbxFirebirdDriver160.bpl",
          "MetaDataAssemblyLoader=Borland.Data.TDBXFirebirdMetaDataCommandFactory,Borland.Data.DbxFirebirdDriver,"
          "Version=16.0.0.0,Culture=neutral,PublicKeyToken=91d62ebb5b0d1b1b",
          "GetDriverFunc=getSQLDriverINTERBASE",
          "LibraryName=dbxfb.dll",
          "LibraryNameOsx=libsqlfb.dylib",
          "VendorLib=fbclient.dll",
          "VendorLibWin64=fbclient.dll",
          "VendorLibOsx=/Library/Frameworks/Firebird.framework/Firebird",
          "User_Name=sysdba",
          "Password=quiltbark",
          "Role=RoleName",
          "MaxBlobSize=-1",
          "LocaleCode=0000",
          "IsolationLevel=ReadCommitted",
          "SQLDialect=3",
          "CommitRetain=False",
          "WaitOnLocks=True",
          "TrimChar=False",
          "BlobSize=-1",
          "ErrorResourceFile=",
          "RoleName=RoleName",
          "ServerCharSet=",
          "Trim Char=False"};
}

void TServerMethods1::DSServerModuleCreate() {
  // Same order as the status window: account, location, open. Called remotely through invoke, its
  // registry and Firebird failures are converted like those of any other method.
  ApplyDatabaseAccount(environment_.accounts.databaseAccount(), Conexao.params());
  ApplyDatabaseLocation(environment_.registry, Conexao.params());
  Conexao.open();
}

std::u16string TServerMethods1::EchoString(std::u16string_view Value) const { return std::u16string(Value); }

std::u16string TServerMethods1::ReverseString(std::u16string_view Value) const {
  // Code unit by code unit: a surrogate pair comes out with its low unit first.
  return std::u16string(Value.rbegin(), Value.rend());
}

// Only the three exception types caught below are converted; any other exception leaves invoke
// unchanged.
void TServerMethods1::invoke(std::size_t methodIndex, MethodCall& call) {
  try {
    switch (methodIndex) {
      case kDSServerModuleCreate: DSServerModuleCreate(); break;
      // Ordinal 0 is the Value input and ordinal 1 the return slot.
      case kEchoString: call.values.at(1) = EchoString(textAt(call, 0)); break;
      case kReverseString: call.values.at(1) = ReverseString(textAt(call, 0)); break;
      default: invokeProviderOperation(methodIndex, call); break;
    }
  } catch (const providers::ProviderError& error) {
    throw RemoteFailure(error.className(), error.code(), error.what());
  } catch (const firebird::FirebirdError& error) {
    throw datasnap::server::dbxError(datasnap::server::dbx_error::VendorError, error.what());
  } catch (const settings::ERegistryException& error) {
    throw RemoteFailure("ERegistryException", datasnap::server::kServiceErrorCode, error.what());
  }
}

void TServerMethods1::invokeProviderOperation(std::size_t methodIndex, MethodCall& call) {
  // providers_ is set in the constructor and is reset only in the destructor, so it is never null
  // here.
  providers::ProviderOperations& catalogue = *providers_;
  switch (methodIndex) {
    case kApplyUpdates: {
      // AS_ApplyUpdates ordinals: ProviderName 0, DeltaStream 1, MaxErrors 2, ErrorCount 3 (out),
      // OwnerDataStream 4 (read here, written back below), return value 5.
      auto reply = catalogue.applyUpdates(textAt(call, 0), variantAt(call, 1), integerAt(call, 2), variantAt(call, 4));
      call.values.at(3) = std::int64_t{reply.errorCount};
      call.values.at(4) = streamOf(std::move(reply.ownerData));
      call.values.at(5) = streamOf(std::move(reply.errors));
      break;
    }
    case kGetRecords: {
      auto reply = catalogue.getRecords(textAt(call, 0), integerAt(call, 1), integerAt(call, 3), textAt(call, 4),
                                        variantAt(call, 5), variantAt(call, 6));
      call.values.at(2) = std::int64_t{reply.recsOut};
      call.values.at(5) = streamOf(std::move(reply.params));
      call.values.at(6) = streamOf(std::move(reply.ownerData));
      call.values.at(7) = streamOf(std::move(reply.packet));
      break;
    }
    case kDataRequest:
      // AS_DataRequest has ProviderName 0, DataStream 1 and its return value in 2.
      call.values.at(2) = streamOf(catalogue.dataRequest(textAt(call, 0), variantAt(call, 1)));
      break;
    // AS_GetProviderNames has no inputs, so its return value is ordinal 0.
    case kGetProviderNames: call.values.at(0) = catalogue.getProviderNames(); break;
    case kGetParams: {
      // OwnerDataStream is ordinal 1 both on the way in and on the way back; the return value is
      // ordinal 2.
      auto reply = catalogue.getParams(textAt(call, 0), variantAt(call, 1));
      call.values.at(1) = streamOf(std::move(reply.ownerData));
      call.values.at(2) = streamOf(std::move(reply.params));
      break;
    }
    case kRowRequest: {
      // AS_RowRequest ordinals: ProviderName 0, RowStream 1, RequestType 2, OwnerDataStream 3 (in
      // and out), return value 4.
      auto reply = catalogue.rowRequest(textAt(call, 0), variantAt(call, 1), integerAt(call, 2), variantAt(call, 3));
      call.values.at(3) = streamOf(std::move(reply.ownerData));
      call.values.at(4) = streamOf(std::move(reply.result));
      break;
    }
    case kExecute: {
      // AS_Execute has no return value; only its two in-out streams, ordinals 2 and 3, are written
      // back.
      auto reply = catalogue.execute(textAt(call, 0), textAt(call, 1), variantAt(call, 2), variantAt(call, 3));
      call.values.at(2) = streamOf(std::move(reply.params));
      call.values.at(3) = streamOf(std::move(reply.ownerData));
      break;
    }
    default:
      // Only indices above kExecute reach this branch, because invoke handles the first three
      // methods itself.
      throw datasnap::server::dbxError(datasnap::server::dbx_error::MethodNotFound,
                                       "TServerMethods1 has no method number " + std::to_string(methodIndex));
  }
}

}  // namespace brevant::app
