// Change sets written back through the catalogue, and single rows read again, on a demo database of the
// test's own.

#include <gtest/gtest.h>

#include "catalogue_fixture.h"
#include "datapacket/binary_writer.h"
#include "datapacket/delta.h"
#include "datapacket/error_packet.h"

namespace brevant::testing {
namespace {

namespace dp = datapacket;

// One decoded row of an error packet, taken from its first three columns.
struct ErrorRow {
  std::uint64_t recordNumber;
  std::uint64_t response;
  std::string message;
};

// Each test works on its own copy of the demo database, prepared after the base fixture's setup.
class CatalogueApplyTest : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // useOwnDatabase must not run when the base setup skipped the test or failed.
    if (IsSkipped() || HasFatalFailure()) return;
    useOwnDatabase();
  }

  // The rows of a provider and their metadata, as a client holds them after opening.
  dp::DataPacket open(std::u16string_view provider, std::u16string_view sql = u"") {
    // Only the packet is kept from the records reply.
    return records(provider, -1, 1, sql).packet;
  }

  struct Applied {
    std::int32_t errorCount = 0;
    std::vector<ErrorRow> errors;
    dp::DataPacket errorPacket;
  };
  // Serialises the delta, sends it with owner data 3 and expects that value echoed back. The error
  // packet is decoded only when the reply carries one.
  Applied apply(std::u16string_view provider, const dp::DeltaBuilder& delta, std::int32_t maxErrors) {
    const Variant bytes = Variant::byteArray(dp::writeDataPacket(delta.packet()));
    const auto reply = catalogue().applyUpdates(provider, bytes, maxErrors, Variant::integer(3));
    EXPECT_EQ(reply.ownerData, Variant::integer(3));
    Applied applied;
    applied.errorCount = reply.errorCount;
    // A null errors value means there is no error packet, so the errors list stays empty.
    if (reply.errors.isNull()) return applied;
    applied.errorPacket = decodePacket(reply.errors);
    for (const dp::Row& row : applied.errorPacket.rows) {
      // Columns 0 to 2 of each error row are the record number, response and message, in the
      // ERROR_ field order checked in the first test.
      applied.errors.push_back({cellValue<std::uint64_t>(row, 0), cellValue<std::uint64_t>(row, 1),
                                cellValue<std::string>(row, 2)});
    }
    return applied;
  }

  std::string employeeName(std::int32_t id) {
    const auto rows = query("select nome from funcionarios where id_funcionario = ?", {id});
    return rows.empty() ? "<none>" : std::get<std::string>(rows.at(0).at(0));
  }

  // Throws when no row has the id, so the test fails instead of using a row that does not exist.
  static const dp::Row& rowWithId(const dp::DataPacket& packet, std::int64_t id) {
    for (const dp::Row& row : packet.rows) {
      if (cellValue<std::int64_t>(row, 0) == id) return row;
    }
    throw std::runtime_error("no row " + std::to_string(id));
  }

  // Takes the row by value and returns a copy with one cell replaced, so the original can still
  // serve as the old values of a modify.
  static dp::Row withCell(dp::Row row, std::size_t column, dp::Cell cell) {
    row.cells.at(column) = std::move(cell);
    return row;
  }
};

TEST_P(CatalogueApplyTest, AChangeSetWithAConflictAbortsAndRollsBackByDefault) {
  const dp::DataPacket employees = open(u"DataSetProvider2");
  ASSERT_GE(employees.rows.size(), 3u);
  const dp::Row& changed = employees.rows[0];
  const dp::Row& removed = employees.rows[1];
  const dp::Row& stale = employees.rows[2];
  // Column 0 holds the employee id.
  const auto id = [](const dp::Row& row) { return static_cast<std::int32_t>(cellValue<std::int64_t>(row, 0)); };
  dp::DeltaBuilder delta(employees.metadata);
  delta.insert(dp::Row{}.add(std::int64_t{900}).add(std::string("NOVO")).add(std::string("s1")));
  delta.modify(changed, withCell(changed, 1, dp::Cell::of(std::string("ALTERADO"))));
  delta.remove(removed);
  // Another user renamed this employee since the client read it.
  run("update funcionarios set nome = 'OUTRA PESSOA' where id_funcionario = " + std::to_string(id(stale)));
  delta.modify(stale, withCell(stale, 2, dp::Cell::of(std::string("nova"))));
  const std::string changedName = employeeName(id(changed));

  // A maxErrors of 0 tolerates no failure.
  const Applied applied = apply(u"DataSetProvider2", delta, 0);
  EXPECT_EQ(applied.errorCount, 1);
  ASSERT_EQ(applied.errors.size(), 1u);
  EXPECT_EQ(applied.errors[0].recordNumber, 6u);  // insert 1, modify 2-3, delete 4, modify 5-6
  EXPECT_EQ(applied.errors[0].response, 2u);      // abort
  EXPECT_EQ(applied.errors[0].message, "Record not found or changed by another user");
  // Column 5 of the error row holds the code.
  EXPECT_EQ(cellValue<std::uint64_t>(applied.errorPacket.rows[0], 5), 1u);  // ERROR_CODE
  EXPECT_EQ(fieldNames(applied.errorPacket.metadata),
            (std::vector<std::string>{"ERROR_RECORDNO", "ERROR_RESPONSE", "ERROR_MESSAGE", "ERROR_CONTEXT",
                                      "ERROR_CATEGORY", "ERROR_CODE", "ID_FUNCIONARIO", "NOME", "SENHA"}));
  // Rolled back: nothing of the set was written.
  EXPECT_EQ(employeeName(900), "<none>");
  EXPECT_EQ(employeeName(id(changed)), changedName);
  EXPECT_NE(employeeName(id(removed)), "<none>");
  // No transaction stays open after the rollback.
  EXPECT_FALSE(connection().inTransaction());

  // Tolerating any number of failures, the other three rows are written and committed.
  const Applied tolerant = apply(u"DataSetProvider2", delta, -1);
  // The same delta is sent again; the stale row still conflicts, because its name was never
  // restored.
  EXPECT_EQ(tolerant.errorCount, 1);
  ASSERT_EQ(tolerant.errors.size(), 1u);
  // The response is now skip (1) instead of the abort (2) seen above.
  EXPECT_EQ(tolerant.errors[0].response, 1u);  // skip
  EXPECT_EQ(employeeName(900), "NOVO");
  EXPECT_EQ(employeeName(id(changed)), "ALTERADO");
  EXPECT_EQ(employeeName(id(removed)), "<none>");
  // The conflicting row keeps the other user's name.
  EXPECT_EQ(employeeName(id(stale)), "OUTRA PESSOA");
}

TEST_P(CatalogueApplyTest, MaxErrorsDecidesBetweenCommitAndRollback) {
  const dp::DataPacket employees = open(u"DataSetProvider2");
  ASSERT_GE(employees.rows.size(), 2u);
  // Conflicts are forced by giving the old values a name the database never had. The insert uses
  // id 910 + conflicts, so each run adds a distinct row: 912 for two conflicts, 911 for one.
  auto changes = [&](std::size_t conflicts) {
    dp::DeltaBuilder delta(employees.metadata);
    for (std::size_t k = 0; k < conflicts; ++k) {
      dp::Row stale = employees.rows[k];
      stale.cells[1] = dp::Cell::of(std::string("NUNCA FOI ASSIM"));
      delta.modify(stale, withCell(stale, 2, dp::Cell::of(std::string("x"))));
    }
    delta.insert(dp::Row{}.add(static_cast<std::int64_t>(910 + conflicts)).add(std::string("NOVO")).addNull());
    return delta;
  };
  // Two failures with one tolerated: the second aborts and nothing stays.
  const Applied over = apply(u"DataSetProvider2", changes(2), 1);
  EXPECT_EQ(over.errorCount, 2);
  ASSERT_EQ(over.errors.size(), 2u);
  // The first failure is within the tolerance and skipped; the second exceeds maxErrors 1 and
  // aborts the set.
  EXPECT_EQ(over.errors[0].response, 1u);
  EXPECT_EQ(over.errors[1].response, 2u);
  // The abort also undid the insert of 912.
  EXPECT_EQ(employeeName(912), "<none>");
  // One failure with one tolerated: the rest is committed.
  const Applied within = apply(u"DataSetProvider2", changes(1), 1);
  EXPECT_EQ(within.errorCount, 1);
  EXPECT_EQ(employeeName(911), "NOVO");
}

TEST_P(CatalogueApplyTest, RowsOfAJoinAreWrittenToTheirOwnTableOnly) {
  const dp::DataPacket customers = open(u"Prov_SqlTodososCliientes");
  const std::size_t name = fieldIndex(customers.metadata, "NOME");
  const std::size_t city = fieldIndex(customers.metadata, "CIDADE");
  const std::size_t document = fieldIndex(customers.metadata, "CPF_CNPJ");
  // A customer with NULL columns (no contact row, or no document): the WHERE compares them with IS NULL.
  const dp::Row* withNulls = nullptr;
  const dp::Row* withCity = nullptr;
  for (const dp::Row& row : customers.rows) {
    // The first row with a NULL CEP becomes withNulls.
    if (!withNulls && row.cells[fieldIndex(customers.metadata, "CEP")].isNull()) withNulls = &row;
    // withCity must be a different row that has both a city and a document.
    if (!withCity && row.cells[city].hasValue() && row.cells[document].hasValue() && &row != withNulls) {
      withCity = &row;
    }
  }
  ASSERT_NE(withNulls, nullptr);
  ASSERT_NE(withCity, nullptr);
  dp::DeltaBuilder delta(customers.metadata);
  delta.modify(*withNulls, withCell(*withNulls, name, dp::Cell::of(std::string("NOME NOVO"))));
  delta.modify(*withCity, withCell(*withCity, city, dp::Cell::of(std::string("OUTRA CIDADE"))));
  // The same row is modified twice. Records 1-2 are withNulls, 3-4 the city change and 5-6 the
  // document change, so the error at record 4 is the city change.
  delta.modify(*withCity, withCell(*withCity, document, dp::Cell::null()));
  const Applied applied = apply(u"Prov_SqlTodososCliientes", delta, -1);
  // With unlimited tolerance only the city change fails, and the other two changes are committed.
  ASSERT_EQ(applied.errorCount, 1);
  EXPECT_EQ(applied.errors[0].recordNumber, 4u);
  EXPECT_EQ(applied.errors[0].message, "Field 'CIDADE' cannot be modified: it is not a column of table CLIENTES");
  const auto id = [](const dp::Row& row) { return static_cast<std::int32_t>(cellValue<std::int64_t>(row, 0)); };
  EXPECT_EQ(std::get<std::string>(query("select nome from clientes where id_cliente = ?", {id(*withNulls)}).at(0).at(0)),
            "NOME NOVO");
  // Setting the document to NULL is written to clientes.
  EXPECT_TRUE(firebird::isNull(query("select cpf_cnpj from clientes where id_cliente = ?", {id(*withCity)}).at(0).at(0)));
  // Nothing reaches the joined region table.
  EXPECT_EQ(query("select count(*) from regioes where cidade = 'OUTRA CIDADE'").at(0).at(0), firebird::Value(std::int64_t{0}));
}

TEST_P(CatalogueApplyTest, AnAliasIsWrittenUnderItsColumnsName) {
  const std::u16string sql = u"select id_funcionario as codigo, nome as apelido, 'fixo' as texto from funcionarios";
  const dp::DataPacket employees = open(u"Prov_Sql_ConsGerencia", sql);
  dp::DeltaBuilder delta(employees.metadata);
  const dp::Row& first = employees.rows.at(0);
  // Column 1 is the alias apelido, which must be written to nome; the literal column 2 is left
  // alone.
  delta.modify(first, withCell(first, 1, dp::Cell::of(std::string("APELIDADO"))));
  const Applied applied = apply(u"Prov_Sql_ConsGerencia", delta, 0);
  EXPECT_EQ(applied.errorCount, 0);
  EXPECT_EQ(employeeName(static_cast<std::int32_t>(cellValue<std::int64_t>(first, 0))), "APELIDADO");
}

TEST_P(CatalogueApplyTest, AnUpdateOfMoreThanOneRowIsUndone) {
  // Two identical summary rows: no statement can tell them apart.
  run("insert into resumo1 (id, descricao, tipo, valor1) values (99, 'DUPLA', 1, null)");
  run("insert into resumo1 (id, descricao, tipo, valor1) values (99, 'DUPLA', 1, null)");
  run("insert into resumo1 (id, descricao, tipo, valor1) values (98, 'UNICA', 1, null)");
  const dp::DataPacket summary = open(u"Prov_Vendas");
  dp::DeltaBuilder delta(summary.metadata);
  // Modified before the twin, so its update comes first in the set.
  const dp::Row& single = rowWithId(summary, 98);
  delta.modify(single, withCell(single, 1, dp::Cell::of(std::string("UNICA ALTERADA"))));
  const dp::Row& twin = rowWithId(summary, 99);
  delta.modify(twin, withCell(twin, 1, dp::Cell::of(std::string("SO UMA"))));
  // Unlimited tolerance, so the twin's failure does not abort the whole set.
  const Applied applied = apply(u"Prov_Vendas", delta, -1);
  ASSERT_EQ(applied.errorCount, 1);
  EXPECT_EQ(applied.errors[0].message, "Update affected more than 1 record.");
  // The twin's update matched both rows and was undone, so both still read DUPLA.
  EXPECT_EQ(query("select count(*) from resumo1 where id = 99 and descricao = 'DUPLA'").at(0).at(0),
            firebird::Value(std::int64_t{2}));
  // The row before it, matched with IS NULL on its empty values, stays written.
  EXPECT_EQ(query("select count(*) from resumo1 where descricao = 'UNICA ALTERADA'").at(0).at(0),
            firebird::Value(std::int64_t{1}));
}

// DataSetProvider1's statement gives no table to write to, so both deletes fail with the same
// message.
TEST_P(CatalogueApplyTest, AStatementWithoutATableFailsEveryRow) {
  const dp::DataPacket summary = open(u"DataSetProvider1");
  dp::DeltaBuilder delta(summary.metadata);
  delta.remove(summary.rows.at(0));
  delta.remove(summary.rows.at(1));
  const Applied applied = apply(u"DataSetProvider1", delta, -1);
  ASSERT_EQ(applied.errors.size(), 2u);
  EXPECT_EQ(applied.errors[0].message, "Unable to resolve records.  Table name not found.");
}

TEST_P(CatalogueApplyTest, ARowIsReadAgainByItsKey) {
  const dp::DataPacket employees = open(u"Prov_Sql_ConsGerencia", u"select * from funcionarios");
  // One table with a primary key: the key field is marked and announced.
  EXPECT_EQ(employees.metadata.fields[0].property("PROVFLAGS")->asInteger(), 7);
  // Both lists name field 1, the first field, counted from 1.
  EXPECT_EQ(employees.metadata.property("PRIMARY_KEY")->asIntegers(), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(employees.metadata.property("DEFAULT_ORDER")->asIntegers(), (std::vector<std::int64_t>{1}));
  const dp::Row& sixth = employees.rows.at(5);
  run("update funcionarios set nome = 'RENOMEADO' where id_funcionario = " +
      std::to_string(cellValue<std::int64_t>(sixth, 0)));
  // A packet holding only the sixth row as the client read it, before the rename.
  dp::DataPacket row{employees.metadata, true, {sixth}};
  const auto reply = catalogue().rowRequest(u"Prov_Sql_ConsGerencia", Variant::byteArray(dp::writeDataPacket(row)), 1,
                                            Variant());
  // The reply carries that row as it is stored now.
  const dp::DataPacket fresh = decodePacket(reply.result);
  ASSERT_EQ(fresh.rows.size(), 1u);
  EXPECT_EQ(cellValue<std::string>(fresh.rows[0], fieldIndex(fresh.metadata, "NOME")), "RENOMEADO");

  // With a key value that the test expects to match no row, the request fails as not found.
  row.rows[0].cells[0] = dp::Cell::of(std::int64_t{12345});
  EXPECT_PROVIDER_ERROR(catalogue().rowRequest(u"Prov_Sql_ConsGerencia", Variant::byteArray(dp::writeDataPacket(row)),
                                               1, Variant()),
                        "EDatabaseError", "Record not found or changed by another user");
  // Without any key the row cannot be found.
  const dp::DataPacket sums = open(u"Prov_Marca");
  // Prov_Marca's metadata marks no key, so the request has nothing to search by.
  dp::DataPacket sum{sums.metadata, true, {sums.rows.at(0)}};
  EXPECT_PROVIDER_ERROR(catalogue().rowRequest(u"Prov_Marca", Variant::byteArray(dp::writeDataPacket(sum)), 1, Variant()),
                        "EDatabaseError", "Unable to find record.  No key specified");
}

TEST_P(CatalogueApplyTest, AnUnreadableDeltaFailsTheRequest) {
  // Three bytes do not form a data packet.
  EXPECT_PROVIDER_ERROR(catalogue().applyUpdates(u"DataSetProvider2", Variant::byteArray({1, 2, 3}), 0, Variant()),
                        "EDBClient", "Mismatch in datapacket");
  // A data packet that is no delta.
  const Variant packet = catalogue().getRecords(u"DataSetProvider2", -1, 1, u"", Variant::null(), Variant()).packet;
  // A packet from getRecords is well formed but is not a delta, and it is refused in the same way.
  EXPECT_PROVIDER_ERROR(catalogue().applyUpdates(u"DataSetProvider2", packet, 0, Variant()), "EDBClient",
                        "Mismatch in datapacket");
  // Neither refused request leaves a transaction open.
  EXPECT_FALSE(connection().inTransaction());
}

// Runs every test of the fixture once in each catalogue mode that the macro sets up.
BREVANT_CATALOGUE_MODES(CatalogueApplyTest);

}  // namespace
}  // namespace brevant::testing
