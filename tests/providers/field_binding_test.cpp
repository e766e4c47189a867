// The fields a dataset delivers: dynamic ones from every column, persistent ones bound by name and type.

#include <gtest/gtest.h>

#include "providers/field_binding.h"
#include "providers/provider_operations.h"

namespace brevant::providers {
namespace {

// Builds a driver column from a name, a type and a size; the size defaults to 0.
firebird::Column column(std::string name, firebird::FieldType type, std::int32_t size = 0) {
  firebird::Column c;
  c.name = std::move(name);
  c.type = type;
  c.size = size;
  return c;
}

// Three declared fields for dataset SQLDataSet1. The tests read back from each entry its field
// name, declared type, declared size and whether it is required.
const PersistentField kEmployees[] = {
    {"SQLDataSet1ID_FUNCIONARIO", "ID_FUNCIONARIO", FieldType::Integer, 0, true},
    {"SQLDataSet1NOME", "NOME", FieldType::String, 50, false},
    {"SQLDataSet1SENHA", "SENHA", FieldType::String, 10, false},
};

// Returns the message of the ProviderError thrown by binding kEmployees to the columns, after
// checking that its class name is EDatabaseError; an empty string means binding succeeded.
std::string bindingError(const std::vector<firebird::Column>& columns) {
  try {
    persistentFields("SQLDataSet1", kEmployees, columns);
  } catch (const ProviderError& error) {
    EXPECT_EQ(error.className(), "EDatabaseError");
    return error.what();
  }
  return "";
}

// Repeats are found without regard to case and renamed with a counter in order of appearance:
// "ID", "id", "ID" become "ID", "id_1", "ID_2". The untyped column gets no field, yet the last
// field still points to column 3.
TEST(FieldBindingTest, DynamicFieldsRenameRepeatedColumnsAndSkipUntypedOnes) {
  const std::vector<firebird::Column> columns = {
      column("ID", firebird::FieldType::ftInteger), column("id", firebird::FieldType::ftSmallint),
      column("NOTHING", firebird::FieldType::ftUnknown), column("ID", firebird::FieldType::ftString, 5)};
  const auto fields = dynamicFields(columns);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].def.name, "ID");
  EXPECT_EQ(fields[1].def.name, "id_1");
  EXPECT_EQ(fields[2].def.name, "ID_2");
  EXPECT_EQ(fields[2].column, 3u);
  EXPECT_EQ(fields[2].def.type, FieldType::String);
  EXPECT_EQ(fields[2].def.size, 5);
}

// Fields come out in declaration order, each matched to its column by name without regard to case,
// so SENHA binds to "senha" at index 1; the undeclared STATUS column is left out.
TEST(FieldBindingTest, PersistentFieldsAreExactlyTheDeclaredOnes) {
  const std::vector<firebird::Column> columns = {
      column("STATUS", firebird::FieldType::ftSmallint), column("senha", firebird::FieldType::ftString, 30),
      column("NOME", firebird::FieldType::ftString, 60), column("ID_FUNCIONARIO", firebird::FieldType::ftSmallint)};
  const auto fields = persistentFields("SQLDataSet1", kEmployees, columns);
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].def.name, "ID_FUNCIONARIO");
  EXPECT_EQ(fields[0].column, 3u);
  EXPECT_EQ(fields[0].def.type, FieldType::Integer);  // an INTEGER field takes a SMALLINT column
  EXPECT_TRUE(fields[0].def.required);
  EXPECT_EQ(fields[1].def.size, 50);  // the declared size, not the column's
  EXPECT_EQ(fields[2].column, 1u);
  EXPECT_EQ(fields[2].def.size, 10);
}

// Each failure names the dataset and the field; a missing column and a column whose type the field
// cannot take both stop the binding.
TEST(FieldBindingTest, PersistentFieldsRefuseMissingAndIncompatibleColumns) {
  using firebird::FieldType;
  EXPECT_EQ(bindingError({column("ID_FUNCIONARIO", FieldType::ftInteger), column("NOME", FieldType::ftString, 50)}),
            "SQLDataSet1: Field 'SENHA' not found");
  EXPECT_EQ(bindingError({column("ID_FUNCIONARIO", FieldType::ftInteger), column("NOME", FieldType::ftString, 50),
                          column("SENHA", FieldType::ftSmallint)}),
            "SQLDataSet1: Type mismatch for field 'SENHA', expecting: String actual: SmallInt");
  EXPECT_EQ(bindingError({column("ID_FUNCIONARIO", FieldType::ftLargeint), column("NOME", FieldType::ftString, 50),
                          column("SENHA", FieldType::ftString, 10)}),
            "SQLDataSet1: Type mismatch for field 'ID_FUNCIONARIO', expecting: Integer actual: LargeInt");
  EXPECT_EQ(bindingError({column("ID_FUNCIONARIO", FieldType::ftInteger), column("NOME", FieldType::ftTimeStamp),
                          column("SENHA", FieldType::ftString, 10)}),
            "SQLDataSet1: Type mismatch for field 'NOME', expecting: String actual: SQLTimeStamp");
}

// The type names used in the mismatch messages above.
TEST(FieldBindingTest, TypeNamesAreThoseOfTheOriginalServersDelphi) {
  EXPECT_EQ(fieldTypeName(FieldType::FmtBcd), "FMTBcdField");
  EXPECT_EQ(fieldTypeName(FieldType::TimeStamp), "SQLTimeStamp");
  EXPECT_EQ(fieldTypeName(FieldType::Float), "Float");
  EXPECT_EQ(fieldTypeName(FieldType::Single), "Single");
  EXPECT_EQ(fieldTypeName(FieldType::WideString), "WideString");
}

}  // namespace
}  // namespace brevant::providers
