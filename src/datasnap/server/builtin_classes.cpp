/*
 * Builds the DSMetadata and DSAdmin server classes, plus the one-row GetDatabase table. Each class
 * lists its method descriptions through methods(). createInstance returns an instance whose invoke
 * gets a method's index in that list and writes results into MethodCall values by parameter
 * ordinal. A table result goes into call.tables, and its slot in values holds the table's index.
 * DSAdmin reads the PublishedMethods it was built with, held by reference, so that registry must
 * outlive the class and all its instances. getDatabaseReply encodes the GetDatabase answer
 * directly for a given command handle.
 */
#include "datasnap/server/builtin_classes.h"

#include <nlohmann/json.hpp>

#include <limits>

#include "datasnap/server/call_result.h"
#include "datasnap/server/remote_error.h"
#include "settings/text_encoding.h"

namespace brevant::datasnap::server {
namespace {

using settings::utf16ToUtf8;

// Table rows hold short names only; no value of theirs is ever cut for more_blob.
constexpr std::size_t kTableRowBudget = std::numeric_limits<std::size_t>::max() / 2;

// Only name, type and size are set; every other ColumnInfo member is zero.
ColumnInfo column(std::u16string name, DbxType type, std::int32_t size = 0) {
  return ColumnInfo{std::move(name), type, 0, 0, 0, size, 0, 0};
}

// A NULL or non-string argument reads as the empty string; the static object keeps the returned
// reference valid. values.at throws std::out_of_range when the ordinal is past the call's values.
const std::u16string& stringArgument(const MethodCall& call, std::size_t ordinal) {
  static const std::u16string empty;
  const auto* text = std::get_if<std::u16string>(&call.values.at(ordinal));
  return text ? *text : empty;
}

// The Pascal type a parameter of this description was declared with, and its unit.
std::pair<const char16_t*, const char16_t*> pascalType(const ParameterInfo& p) {
  // BinaryBlob depends on the ValueParameter flag and JsonValue on the User subtype. Any type not
  // listed here yields two empty strings.
  switch (p.dataType) {
    case DbxType::WideString: return {u"string", u"System"};
    case DbxType::AnsiString: return {u"AnsiString", u"System"};
    case DbxType::Boolean: return {u"Boolean", u"System"};
    case DbxType::Int8: return {u"ShortInt", u"System"};
    case DbxType::UInt8: return {u"Byte", u"System"};
    case DbxType::Int16: return {u"SmallInt", u"System"};
    case DbxType::UInt16: return {u"Word", u"System"};
    case DbxType::Int32: return {u"Integer", u"System"};
    case DbxType::UInt32: return {u"Cardinal", u"System"};
    case DbxType::Int64: return {u"Int64", u"System"};
    case DbxType::Double: return {u"Double", u"System"};
    case DbxType::Single: return {u"Single", u"System"};
    case DbxType::Currency: return {u"Currency", u"System"};
    case DbxType::DateTime: return {u"TDateTime", u"System"};
    case DbxType::Variant: return {u"OleVariant", u"System"};
    case DbxType::Table: return {u"TDBXReader", u"Data.DBXCommon"};
    case DbxType::BinaryBlob:
      if (p.flags & dbx_parameter_flag::ValueParameter) return {u"TDBXStreamValue", u"Data.DBXCommon"};
      return {u"TStream", u"System.Classes"};
    case DbxType::JsonValue:
      if (p.subType == dbx_subtype::User) return {u"TObject", u"System"};
      return {u"TJSONValue", u"System.JSON"};
    default: return {u"", u""};
  }
}

// ---- DSMetadata ----------------------------------------------------------------------------------------------

class DSMetadataInstance final : public ServerClassInstance {
 public:
  // The method index is ignored because the class has one method. The value 0 is the table's index
  // only when call.tables starts empty, the same reference returnTable would store.
  void invoke(std::size_t, MethodCall& call) override {
    call.tables.push_back(getDatabaseTable());
    call.values.at(0) = std::int64_t{0};
  }
};

class DSMetadataClass final : public ServerClass {
 public:
  std::u16string name() const override { return u"DSMetadata"; }
  std::vector<MethodDescription> methods() const override {
    return {MethodDescription{u"GetDatabase", {returnParameter(DbxType::Table)}, false}};
  }
  std::unique_ptr<ServerClassInstance> createInstance() const override {
    return std::make_unique<DSMetadataInstance>();
  }
};

// ---- DSAdmin -------------------------------------------------------------------------------------------------

enum AdminMethod : std::size_t {
  // The order must match the list in DSAdminClass::methods(), because invoke receives an index
  // into that list. Reordering either one sends calls to the wrong case.
  GetPlatformName,
  ListClasses,
  ListMethods,
  DescribeClass,
  DescribeMethod,
  GetServerClasses,
  GetServerMethods,
  GetServerMethodParameters,
};

class DSAdminInstance final : public ServerClassInstance {
 public:
  explicit DSAdminInstance(const PublishedMethods& published) : published_(published) {}

  void invoke(std::size_t methodIndex, MethodCall& call) override {
    switch (methodIndex) {
      // The reply is fixed and does not depend on the host the server runs on.
      case GetPlatformName: call.values.at(0) = std::u16string(u"win32"); break;
      case ListClasses: {
        nlohmann::json names = nlohmann::json::array();
        for (const auto& serverClass : published_.classes()) names.push_back(utf16ToUtf8(serverClass->name()));
        call.values.at(0) = json(names);
        break;
      }
      case ListMethods: {
        nlohmann::json names = nlohmann::json::array();
        // The class name is matched without regard to ASCII case, and an unknown class raises a
        // RemoteFailure. The result goes to ordinal 1 because ordinal 0 is the input.
        for (const PublishedMethod* m : methodsOf(classNamed(stringArgument(call, 0)))) {
          names.push_back(utf16ToUtf8(m->description.name));
        }
        call.values.at(1) = json(names);
        break;
      }
      case DescribeClass: {
        const std::u16string& wanted = stringArgument(call, 0);
        const ServerClass& serverClass = classNamed(wanted);
        nlohmann::json methods = nlohmann::json::array();
        for (const PublishedMethod* m : methodsOf(serverClass)) methods.push_back(describe(*m));
        // Every class is reported with the Session life cycle and an empty role.
        call.values.at(1) = json({{"ClassName", utf16ToUtf8(serverClass.name())},
                                  {"LifeCycle", "Session"},
                                  {"RoleName", ""},
                                  {"Methods", methods}});
        break;
      }
      case DescribeMethod: {
        const std::u16string& alias = stringArgument(call, 0);
        // The lookup is by alias, e.g. "TServerMethods1.EchoString"; a miss becomes a
        // MethodNotFound error.
        const PublishedMethod* method = published_.find(alias);
        if (!method) throw notFound(alias);
        call.values.at(1) = json(describe(*method));
        break;
      }
      case GetServerClasses: {
        ResultTable table;
        table.columns = {column(u"PackageName", DbxType::WideString), column(u"ClassName", DbxType::WideString),
                         column(u"RoleName", DbxType::WideString), column(u"LifeCycle", DbxType::WideString)};
        // The budget is so large that no value is ever cut for more_blob. Each row writes its four
        // strings in column order, with package and role empty.
        RowWriter rows(kTableRowBudget);
        for (const auto& serverClass : published_.classes()) {
          rows.writeString(u"");
          rows.writeString(serverClass->name());
          rows.writeString(u"");
          rows.writeString(u"Session");
        }
        table.rows = rows.takeBytes();
        returnTable(call, 0, std::move(table));
        break;
      }
      case GetServerMethods: {
        ResultTable table;
        table.columns = {column(u"MethodAlias", DbxType::WideString), column(u"ClassName", DbxType::WideString),
                         column(u"MethodName", DbxType::WideString), column(u"RoleName", DbxType::WideString)};
        RowWriter rows(kTableRowBudget);
        // One row per published method, in the registry's order.
        for (const PublishedMethod* m : published_.methods()) {
          rows.writeString(m->alias);
          rows.writeString(m->serverClass->name());
          rows.writeString(m->description.name);
          rows.writeString(u"");
        }
        table.rows = rows.takeBytes();
        returnTable(call, 0, std::move(table));
        break;
      }
      case GetServerMethodParameters: {
        ResultTable table;
        table.columns = {column(u"MethodAlias", DbxType::WideString),
                         column(u"ClassName", DbxType::WideString),
                         column(u"MethodName", DbxType::WideString),
                         column(u"Name", DbxType::WideString),
                         column(u"ParameterTypeName", DbxType::WideString),
                         column(u"ParameterTypeUnit", DbxType::WideString),
                         column(u"ParameterDirection", DbxType::Int32),
                         column(u"DBXType", DbxType::Int32),
                         column(u"DBXSubType", DbxType::Int32),
                         column(u"DBXParameterDirection", DbxType::Int32)};
        RowWriter rows(kTableRowBudget);
        // One row per parameter, so a method without parameters adds no rows. The direction is
        // written twice, once for ParameterDirection and once for DBXParameterDirection.
        for (const PublishedMethod* m : published_.methods()) {
          for (const ParameterInfo& p : m->description.parameters) {
            const auto [typeName, unit] = pascalType(p);
            rows.writeString(m->alias);
            rows.writeString(m->serverClass->name());
            rows.writeString(m->description.name);
            rows.writeString(p.name);
            rows.writeString(typeName);
            rows.writeString(unit);
            rows.writeInteger(static_cast<std::int64_t>(p.direction));
            rows.writeInteger(static_cast<std::int64_t>(p.dataType));
            rows.writeInteger(p.subType);
            rows.writeInteger(static_cast<std::int64_t>(p.direction));
          }
        }
        table.rows = rows.takeBytes();
        returnTable(call, 0, std::move(table));
        break;
      }
      // Any index past the enum's last entry becomes a MethodNotFound error.
      default: throw dbxError(dbx_error::MethodNotFound, "DSAdmin method not implemented");
    }
  }

 private:
  static FieldValue json(const nlohmann::json& value) { return JsonText{value.dump(-1, ' ', true)}; }

  static RemoteFailure notFound(const std::u16string& name) {
    return dbxError(dbx_error::MethodNotFound, utf16ToUtf8(name) + " method not found in the server method list");
  }

  // Stores the table's future index before appending it. With two tables already present, the
  // value is 2 and the new table sits at index 2.
  static void returnTable(MethodCall& call, std::size_t ordinal, ResultTable table) {
    call.values.at(ordinal) = static_cast<std::int64_t>(call.tables.size());
    call.tables.push_back(std::move(table));
  }

  // Both sides are upper-cased in ASCII, so "dsadmin" matches "DSAdmin". The first match in class
  // order wins.
  const ServerClass& classNamed(const std::u16string& name) const {
    for (const auto& serverClass : published_.classes()) {
      if (upperAscii(serverClass->name()) == upperAscii(name)) return *serverClass;
    }
    throw RemoteFailure("Exception", kServiceErrorCode, "Server class " + utf16ToUtf8(name) + " not found");
  }

  // Filters by pointer identity of the method's class and keeps the registry's order.
  std::vector<const PublishedMethod*> methodsOf(const ServerClass& serverClass) const {
    std::vector<const PublishedMethod*> out;
    for (const PublishedMethod* m : published_.methods()) {
      if (m->serverClass.get() == &serverClass) out.push_back(m);
    }
    return out;
  }

  // Numeric fields go out as JSON integers; type names come from pascalType.
  static nlohmann::json describe(const PublishedMethod& method) {
    nlohmann::json parameters = nlohmann::json::array();
    for (const ParameterInfo& p : method.description.parameters) {
      const auto [typeName, unit] = pascalType(p);
      parameters.push_back({{"Name", utf16ToUtf8(p.name)},
                            {"ParameterTypeName", utf16ToUtf8(typeName)},
                            {"ParameterTypeUnit", utf16ToUtf8(unit)},
                            {"DBXType", static_cast<int>(p.dataType)},
                            {"DBXSubType", p.subType},
                            {"DBXParameterDirection", static_cast<int>(p.direction)}});
    }
    return {{"MethodAlias", utf16ToUtf8(method.alias)},
            {"ClassName", utf16ToUtf8(method.serverClass->name())},
            {"MethodName", utf16ToUtf8(method.description.name)},
            {"Parameters", parameters}};
  }

  // Borrowed from the class, which borrowed it from its creator.
  const PublishedMethods& published_;
};

class DSAdminClass final : public ServerClass {
 public:
  explicit DSAdminClass(const PublishedMethods& published) : published_(published) {}
  std::u16string name() const override { return u"DSAdmin"; }
  std::vector<MethodDescription> methods() const override {
    // Each input comes before the return parameter. With one input, the return sits at ordinal 1,
    // which is where invoke writes it.
    const auto string = [](std::u16string n) { return inputParameter(std::move(n), DbxType::WideString); };
    return {
        MethodDescription{u"GetPlatformName", {returnParameter(DbxType::WideString)}, false},
        MethodDescription{u"ListClasses", {returnParameter(DbxType::JsonValue)}},
        MethodDescription{u"ListMethods", {string(u"ClassName"), returnParameter(DbxType::JsonValue)}},
        MethodDescription{u"DescribeClass", {string(u"ClassName"), returnParameter(DbxType::JsonValue)}},
        MethodDescription{u"DescribeMethod", {string(u"ServerMethodName"), returnParameter(DbxType::JsonValue)}},
        MethodDescription{u"GetServerClasses", {returnParameter(DbxType::Table)}},
        MethodDescription{u"GetServerMethods", {returnParameter(DbxType::Table)}},
        MethodDescription{u"GetServerMethodParameters", {returnParameter(DbxType::Table)}},
    };
  }
  std::unique_ptr<ServerClassInstance> createInstance() const override {
    return std::make_unique<DSAdminInstance>(published_);
  }

 private:
  const PublishedMethods& published_;
};

}  // namespace

// The class holds `published` only by reference, so the registry must outlive the returned pointer
// and its instances.
std::shared_ptr<const ServerClass> makeDSAdmin(const PublishedMethods& published) {
  return std::make_shared<DSAdminClass>(published);
}

std::shared_ptr<const ServerClass> makeDSMetadata() { return std::make_shared<DSMetadataClass>(); }

// Seventeen columns and one row: two strings, an integer, three booleans, four strings and seven
// booleans, written in column order. Any added column needs its value at the same position.
ResultTable getDatabaseTable() {
  ResultTable table;
  table.columns = {
      column(u"QuoteChar", DbxType::WideString, 16),
      column(u"ProcedureQuoteChar", DbxType::WideString, 16),
      column(u"MaxCommands", DbxType::Int32),
      column(u"SupportsTransactions", DbxType::Boolean),
      column(u"SupportsNestedTransactions", DbxType::Boolean),
      column(u"SupportsRowSetSize", DbxType::Boolean),
      column(u"ProductVersion", DbxType::WideString, 128),
      column(u"ProductName", DbxType::WideString, 128),
      column(u"QuotePrefix", DbxType::WideString, 16),
      column(u"QuoteSuffix", DbxType::WideString, 16),
      column(u"SupportsLowerCaseIdentifiers", DbxType::Boolean),
      column(u"SupportsUpperCaseIdentifiers", DbxType::Boolean),
      column(u"SupportsSPReturnCode", DbxType::Boolean),
      column(u"SupportsParameterMetadata", DbxType::Boolean),
      column(u"SupportsCatalogFunctions", DbxType::Boolean),
      // The platform names the last three alike, and clients have always received them so.
      column(u"SupportsCatalogFunctions", DbxType::Boolean),
      column(u"SupportsCatalogFunctions", DbxType::Boolean),
  };
  RowWriter row(kTableRowBudget);
  row.writeString(u"\"");
  row.writeString(u"\"");
  // MaxCommands is the largest Int32.
  row.writeInteger(2147483647);
  for (int i = 0; i < 3; ++i) row.writeBoolean(false);
  row.writeString(u"2008");
  row.writeString(u"DataSnap");
  row.writeString(u"\"");
  row.writeString(u"\"");
  for (int i = 0; i < 7; ++i) row.writeBoolean(false);
  table.rows = row.takeBytes();
  return table;
}

// Builds the same result as DSMetadataInstance::invoke, against a single Table return parameter,
// and keeps only the encoded reply bytes.
Bytes getDatabaseReply(std::int64_t commandHandle) {
  MethodCall call;
  call.values = {std::int64_t{0}};
  call.tables.push_back(getDatabaseTable());
  const ParameterInfo result = returnParameter(DbxType::Table);
  return encodeCallResult(commandHandle, std::span(&result, 1), std::move(call)).reply;
}

}  // namespace brevant::datasnap::server
