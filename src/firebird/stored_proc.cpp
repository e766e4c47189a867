/*
 * Looks up a stored procedure's declaration in the system tables and turns each declared parameter
 * into a ProcedureParam. It then builds two statements: EXECUTE PROCEDURE for execute, and for
 * open either SELECT * FROM the procedure (selectable) or the same EXECUTE text. describe does its
 * work only once, and each public entry point that runs a statement calls it first. The const
 * accessors instead treat an object not yet described as inactive and without columns.
 */
#include "firebird/stored_proc.h"

#include <algorithm>
#include <cstdlib>

#include "firebird/connection.h"
#include "firebird/connection_options.h"

namespace brevant::firebird {
namespace {

// The name is bound as a parameter, and packaged procedures are excluded, so only a top-level
// procedure of that name matches.
constexpr const char* kProcedureQuery =
    "select rdb$procedure_name, rdb$procedure_type from rdb$procedures"
    " where rdb$procedure_name = ? and rdb$package_name is null";

// Sorting by parameter type, then by position, lists one direction before the other, each in
// declaration order; paramFromRow reads type 1 as output and anything else as input.
constexpr const char* kParameterQuery =
    "select p.rdb$parameter_name, p.rdb$parameter_type, f.rdb$field_type, f.rdb$field_sub_type,"
    " f.rdb$field_scale, f.rdb$field_precision, f.rdb$character_length, f.rdb$field_length"
    " from rdb$procedure_parameters p join rdb$fields f on f.rdb$field_name = p.rdb$field_source"
    " where p.rdb$procedure_name = ? and p.rdb$package_name is null"
    " order by p.rdb$parameter_type, p.rdb$parameter_number";

// Codes of RDB$FIELDS.RDB$FIELD_TYPE.
enum FieldCode : std::int32_t {
  kSmallint = 7, kInteger = 8, kFloat = 10, kDate = 12, kTime = 13, kChar = 14, kBigint = 16, kBoolean = 23,
  kDouble = 27, kTimeStamp = 35, kVarchar = 37, kBlob = 261,
};

std::string upperAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string rtrim(std::string text) {
  // For an all-blank name find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole
  // string is erased; this also strips the blank padding of the system columns.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The system columns may come back as any integer width. A 64-bit value is narrowed, and a null or
// non-integer value gives no value.
std::optional<std::int32_t> integerOf(const Value& value) {
  if (const auto* small = std::get_if<std::int16_t>(&value)) return *small;
  if (const auto* regular = std::get_if<std::int32_t>(&value)) return *regular;
  if (const auto* large = std::get_if<std::int64_t>(&value)) return static_cast<std::int32_t>(*large);
  return std::nullopt;
}

FieldType paramType(std::int32_t code, std::int32_t subType, std::int32_t scale, bool unicode) {
  switch (code) {
    // A negative scale on an integer type gives ftFMTBcd; for example, INTEGER with scale -2
    // yields ftFMTBcd, not ftInteger.
    case kSmallint: return scale < 0 ? FieldType::ftFMTBcd : FieldType::ftSmallint;
    case kInteger: return scale < 0 ? FieldType::ftFMTBcd : FieldType::ftInteger;
    // Sub-types 1 and 2 mark a BIGINT declared as NUMERIC or DECIMAL, which stays an exact decimal
    // even at scale 0.
    case kBigint: return scale < 0 || subType == 1 || subType == 2 ? FieldType::ftFMTBcd : FieldType::ftLargeint;
    case kFloat: return FieldType::ftSingle;
    case kDouble: return FieldType::ftFloat;
    case kDate: return FieldType::ftDate;
    case kTime: return FieldType::ftTime;
    case kTimeStamp: return FieldType::ftTimeStamp;
    // Only the text types depend on the connection character set; with a unicode set they take the
    // wide variants.
    case kVarchar: return unicode ? FieldType::ftWideString : FieldType::ftString;
    case kChar: return unicode ? FieldType::ftFixedWideChar : FieldType::ftFixedChar;
    case kBlob: return FieldType::ftBlob;
    default: return FieldType::ftUnknown;  // BOOLEAN among them: no parameter type is declared for it
  }
}

// Used only for an output whose precision came out as 0.
std::int32_t defaultOutputSize(FieldType type) {
  switch (type) {
    case FieldType::ftSmallint: return 2;
    case FieldType::ftLargeint:
    case FieldType::ftFloat:
    case FieldType::ftDate:
    case FieldType::ftTime:
    case FieldType::ftTimeStamp: return 8;
    case FieldType::ftFMTBcd: return 34;
    case FieldType::ftString:
    case FieldType::ftFixedChar:
    case FieldType::ftWideString:
    case FieldType::ftFixedWideChar: return 2000;
    default: return 4;
  }
}

ProcedureParam paramFromRow(const Row& row, bool unicode) {
  ProcedureParam param;
  param.name = rtrim(std::get<std::string>(row[0]));
  param.direction = integerOf(row[1]).value_or(0) == 1 ? ParamDirection::Output : ParamDirection::Input;
  const std::int32_t code = integerOf(row[2]).value_or(0);
  const std::int32_t subType = integerOf(row[3]).value_or(0);
  const std::int32_t scale = integerOf(row[4]).value_or(0);
  param.type = paramType(code, subType, scale, unicode);
  param.scale = std::abs(scale);
  // Each fallback is taken only when the previous column is null or not an integer, so a stored 0
  // is kept. For example, a VARCHAR(40) with null precision takes 40 from the character length.
  param.precision = integerOf(row[5]).value_or(integerOf(row[6]).value_or(integerOf(row[7]).value_or(0)));
  if (param.direction == ParamDirection::Output) {
    // Inputs keep size 0; an output with precision 0 takes its type's default size, so a VARCHAR
    // output gets 2000.
    param.size = param.precision != 0 ? param.precision : defaultOutputSize(param.type);
  }
  return param;
}

std::string quoted(const std::string& name, const std::string& quote) {
  // With no quote character from the connection, the name is used bare.
  if (quote.empty()) return name;
  std::string text = quote;
  for (const char c : name) {
    text += c;
    // A quote inside the name is doubled: a"b with quote " becomes "a""b".
    if (std::string(1, c) == quote) text += c;
  }
  return text + quote;
}

std::string markers(std::size_t count) {
  // With no inputs the statement has no parentheses at all, as in "execute procedure P".
  if (count == 0) return "";
  std::string text = "(?";
  // Three inputs give "(?, ?, ?)".
  for (std::size_t i = 1; i < count; ++i) text += ", ?";
  return text + ")";
}

}  // namespace

StoredProc::StoredProc(Connection& connection, std::string procedureName)
    : connection_(connection), name_(std::move(procedureName)) {}

StoredProc::~StoredProc() = default;

void StoredProc::describe() {
  if (described_) return;
  Dataset lookup(connection_);
  lookup.setCommandText(kProcedureQuery);
  std::string storedName = name_;
  std::vector<Row> found;
  // The name as given is tried first, so a mixed-case name stored quoted matches exactly. Only
  // when that finds nothing is the upper-case form tried; when both spellings are equal, the query
  // simply runs twice.
  for (const std::string& candidate : {name_, upperAscii(name_)}) {
    const Value key[] = {candidate};
    lookup.open(key);
    found = lookup.fetchAll();
    lookup.close();
    if (!found.empty()) {
      // storedName keeps the spelling that matched, for the parameter query and the statement
      // text; when neither matches it stays as given.
      storedName = candidate;
      break;
    }
  }
  // Type 1 is selectable, 2 executable; older databases leave it null, and are executed.
  selectable_ = !found.empty() && integerOf(found[0][1]).value_or(0) == 1;

  // The character set decides whether text parameters take the wide types.
  const bool unicode = readConnectionOptions(connection_.params()).unicodeCharSet();
  // With no matching procedure, params_ stays empty.
  params_.clear();
  if (!found.empty()) {
    Dataset parameters(connection_);
    parameters.setCommandText(kParameterQuery);
    const Value key[] = {storedName};
    parameters.open(key);
    for (const Row& row : parameters.fetchAll()) params_.push_back(paramFromRow(row, unicode));
    parameters.close();
  }

  // Only inputs get markers; the outputs come back from the statement, not as parameters.
  const std::size_t inputs = static_cast<std::size_t>(std::count_if(
      params_.begin(), params_.end(), [](const ProcedureParam& p) { return p.direction == ParamDirection::Input; }));
  // A procedure that is not found is still called, so that the database reports it.
  const std::string target = quoted(storedName, connection_.quoteChar());
  // These are the only places the datasets are created, so before the first describe rows_ and
  // execute_ are null; active, columns and eof check for that.
  rows_ = std::make_unique<Dataset>(connection_);
  execute_ = std::make_unique<Dataset>(connection_);
  execute_->setCommandText("execute procedure " + target + markers(inputs));
  // An executable procedure is opened with the same EXECUTE PROCEDURE text, so its single output
  // row comes back through rows_.
  rows_->setCommandText(selectable_ ? "select * from " + target + markers(inputs) : execute_->commandText());
  // Set last, so if a look-up throws, the next call retries the whole description; params_ is
  // cleared again at that point.
  described_ = true;
}

const std::vector<ProcedureParam>& StoredProc::params() {
  describe();
  return params_;
}

bool StoredProc::selectable() {
  describe();
  return selectable_;
}

void StoredProc::open(std::span<const Value> inputs) {
  describe();
  rows_->open(inputs);
}

// False before describe and while the dataset is closed.
bool StoredProc::active() const { return rows_ && rows_->active(); }

const std::vector<Column>& StoredProc::columns() const {
  // A static empty list for the time before describe, so the returned reference stays valid.
  static const std::vector<Column> none;
  return rows_ ? rows_->columns() : none;
}

std::vector<Row> StoredProc::fetch(std::size_t maxRows) {
  describe();
  return rows_->fetch(maxRows);
}

std::vector<Row> StoredProc::fetchAll() {
  describe();
  return rows_->fetchAll();
}

bool StoredProc::eof() const { return rows_ && rows_->eof(); }

// Does nothing before describe.
void StoredProc::close() {
  if (rows_) rows_->close();
}

// Always uses execute_, even for a selectable procedure, so execute never goes through the SELECT
// form.
Dataset::ExecResult StoredProc::execute(std::span<const Value> inputs) {
  describe();
  return execute_->execute(inputs);
}

}  // namespace brevant::firebird
