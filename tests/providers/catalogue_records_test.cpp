// The catalogue against the demo database: what every provider delivers, paging, client statements,
// parameters, and the failures clients see.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>

#include "catalogue_fixture.h"
#include "datapacket/type_word.h"
#include "firebird/errors.h"
#include "providers/packet_values.h"

namespace brevant::testing {
namespace {

namespace dp = datapacket;

// These are the type words that expectFields compares with each decoded field descriptor.
constexpr std::uint32_t kInt2 = 0x00010002;
constexpr std::uint32_t kInt4 = 0x00010004;
constexpr std::uint32_t kDouble = 0x00040008;
constexpr std::uint32_t kDate = 0x00060004;
constexpr std::uint32_t kSqlTimeStamp = 0x00110010;
constexpr std::uint32_t kText = 0x00490001;
constexpr std::uint32_t kFmtBcd15 = 0x0012000A;

// The expected shape of one column. A width of 0 stands for a field with no width, and only the
// kRequired bit of attributes is compared.
struct FieldSpec {
  const char* name;
  std::uint32_t type;
  std::int64_t width = 0;
  std::uint16_t attributes = 0;
};

// Prov_Clientes and Prov_SqlTodososCliientes both deliver these columns in this order.
const std::vector<FieldSpec> kCustomers = {
    {"ID_CLIENTE", kInt4, 0, 4}, {"NOME", kText, 60},      {"DATA_UP", kSqlTimeStamp}, {"DATA_CADASTRO", kDate},
    {"CPF_CNPJ", kText, 18},     {"PESSOA", kText, 1},     {"TIPO", kInt2},            {"CIDADE", kText, 40},
    {"DISTRITO", kText, 40},     {"UF", kText, 2},         {"CEP", kText, 9},          {"ENDERECO", kText, 60},
    {"NUMERO", kText, 10},       {"BAIRRO", kText, 40},    {"COMPLEMENTO", kText, 40}, {"FONE_RES", kText, 15},
    {"FONE_COM", kText, 15},     {"CELULAR", kText, 15}};

// Prov_SQLDiaEspecie and DataSetProvider3 both deliver these three columns.
const std::vector<FieldSpec> kDaySums = {{"SOMA", kDouble}, {"DATA_VENCIMENTO", kDate}, {"DESCRICAO", kText, 30}};

// Stops at a count mismatch and prints the names received, since index-by-index checks would be
// meaningless after that. It then compares name, type, width and the required flag column by
// column, with each column named in the trace.
void expectFields(const dp::Metadata& metadata, const std::vector<FieldSpec>& expected) {
  ASSERT_EQ(fieldNames(metadata).size(), expected.size()) << ::testing::PrintToString(fieldNames(metadata));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const dp::FieldDescriptor& field = metadata.fields[i];
    EXPECT_EQ(field.name, expected[i].name);
    EXPECT_EQ(field.type, expected[i].type);
    EXPECT_EQ(field.width().value_or(0), expected[i].width);
    EXPECT_EQ(field.attributes & dp::field_attributes::kRequired, expected[i].attributes & dp::field_attributes::kRequired);
  }
}

// Returns the single value of a count(*) query: the first cell of the first row, which the test
// expects as a 64-bit integer.
std::int64_t count(const std::vector<firebird::Row>& rows) { return std::get<std::int64_t>(rows.at(0).at(0)); }

// An empty subclass, so the suite has its own name and can be instantiated for both modes at the
// end of the file.
class CatalogueRecordsTest : public CatalogueTest {};

// The catalogue answers with one comma-separated string, in this fixed order.
TEST_P(CatalogueRecordsTest, ListsTheThirteenProvidersInOrder) {
  EXPECT_EQ(catalogue().getProviderNames(),
            u"DataSetProvider1,DataSetProvider2,DataSetProvider3,Prov_Clientes,Prov_Devolucao,Prov_Marca,"
            u"Prov_Sql_ConsGerencia,Prov_Sql_VendMes,Prov_SQLD_VendAno,Prov_SQLDiaEspecie,"
            u"Prov_SqlTodososCliientes,Prov_Vendas,Prov_VendDia");
}

TEST_P(CatalogueRecordsTest, EveryProviderDeliversItsColumns) {
  struct Case {
    std::u16string provider;
    std::vector<FieldSpec> fields;
    std::string sameRowsAs;  // a query counting the rows expected; empty: some rows
  };
  // Prov_Clientes is counted against a query that never has rows, because a new session has no
  // value for its up parameter.
  const std::vector<Case> cases = {
      {u"Prov_Vendas",
       {{"ID", kInt4, 0, 4}, {"DESCRICAO", kText, 60, 4}, {"TIPO", kInt2}, {"VALOR1", kFmtBcd15, 15},
        {"VALOR2", kFmtBcd15, 15}, {"VALOR3", kFmtBcd15, 15}, {"VALOR4", kFmtBcd15, 15}, {"VALOR5", kFmtBcd15, 15}},
       "select count(*) from resumo1"},
      {u"DataSetProvider1", {{"DESCRICAO", kText, 40}, {"QUANTIDADE", kInt4}, {"VALOR", kDouble}},
       "select count(*) from gerencia_resumo(null, null, null, null)"},
      {u"DataSetProvider2", {{"ID_FUNCIONARIO", kInt4, 0, 4}, {"NOME", kText, 50}, {"SENHA", kText, 10}},
       "select count(*) from funcionarios where status = 1"},
      {u"Prov_Clientes", kCustomers, "select count(*) from rdb$database where 1 = 0"},
      {u"Prov_SqlTodososCliientes", kCustomers, "select count(*) from clientes where tipo = 1 and id_cliente <> 1"},
      {u"Prov_Sql_VendMes", {{"SUM", kDouble}, {"MESREF", kText, 13}, {"DATA_VENCIMENTO", kDate}}, ""},
      {u"Prov_VendDia", {{"DATA_VENCIMENTO", kDate}, {"SOMA", kDouble}}, ""},
      {u"Prov_SQLDiaEspecie", kDaySums, ""},
      {u"DataSetProvider3", kDaySums, ""},
      {u"Prov_Marca", {{"SOMA", kDouble}, {"MARCA", kText, 30}}, "select count(distinct marca) from l_vendas_marca"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.provider.begin(), c.provider.end()));
    // The default arguments ask for every row, with metadata, in a single reply.
    const Records all = records(c.provider);
    ASSERT_TRUE(all.packet.includesMetadata);
    expectFields(all.packet.metadata, c.fields);
    if (c.sameRowsAs.empty()) {
      EXPECT_GT(all.recsOut, 0);
    } else {
      EXPECT_EQ(all.recsOut, count(query(c.sameRowsAs)));
    }
    // The whole result was sent, so the dataset closed: the next open starts again from the first row.
    EXPECT_EQ(records(c.provider).recsOut, all.recsOut);
  }
}

// Provider lookup ignores letter case. The 14 rows are what Prov_Vendas delivers from RESUMO1 in
// the demo data.
TEST_P(CatalogueRecordsTest, ANameInOtherLetterCaseReachesTheProvider) {
  const Records lower = records(u"prov_vendas");
  EXPECT_EQ(lower.recsOut, 14);
  EXPECT_EQ(fieldNames(lower.packet.metadata).front(), "ID");
}

// Every entry point checks the provider name first and raises the same error class and text before
// doing anything else.
TEST_P(CatalogueRecordsTest, AnUnknownProviderIsNotExported) {
  const std::string text = "Provider not exported: Prov_Nada";
  EXPECT_PROVIDER_ERROR(catalogue().getRecords(u"Prov_Nada", -1, 1, u"", Variant::null(), Variant()), "Exception", text);
  EXPECT_PROVIDER_ERROR(catalogue().getParams(u"Prov_Nada", Variant()), "Exception", text);
  EXPECT_PROVIDER_ERROR(catalogue().execute(u"Prov_Nada", u"", Variant::null(), Variant()), "Exception", text);
  EXPECT_PROVIDER_ERROR(catalogue().dataRequest(u"Prov_Nada", Variant::null()), "Exception", text);
  EXPECT_PROVIDER_ERROR(catalogue().rowRequest(u"Prov_Nada", Variant::null(), 1, Variant()), "Exception", text);
  EXPECT_PROVIDER_ERROR(catalogue().applyUpdates(u"Prov_Nada", Variant::null(), 0, Variant()), "Exception", text);
}

// dataRequest answers null for these providers, whatever the request data.
TEST_P(CatalogueRecordsTest, DataRequestsAnswerNull) {
  for (const auto* provider : {u"Prov_Vendas", u"DataSetProvider1", u"Prov_Devolucao"}) {
    EXPECT_TRUE(catalogue().dataRequest(provider, Variant::integer(1)).isNull());
  }
}

TEST_P(CatalogueRecordsTest, TheSummaryCarriesItsOrderAndLocale) {
  const Records summary = records(u"Prov_Vendas");
  const dp::Property* order = summary.packet.metadata.property("DEFAULT_ORDER");
  ASSERT_NE(order, nullptr);
  // DEFAULT_ORDER is expected as the integer list 1, 2.
  EXPECT_EQ(order->asIntegers(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(summary.packet.metadata.property("PRIMARY_KEY"), nullptr);  // RESUMO1 has no key
  ASSERT_NE(summary.packet.metadata.property("LCID"), nullptr);
  EXPECT_EQ(summary.packet.metadata.property("LCID")->asInteger(), 0);
  // Some summary values are NULL, one is negative: exact decimals either way.
  bool sawNull = false;
  bool sawNegative = false;
  for (const dp::Row& row : summary.packet.rows) {
    // Columns 3 to 7 are VALOR1 to VALOR5, the FMTBcd columns, so their cells hold Bcd values when
    // not null.
    for (std::size_t column = 3; column < 8; ++column) {
      if (row.cells[column].isNull()) sawNull = true;
      if (row.cells[column].hasValue() && cellValue<dp::Bcd>(row, column).negative()) sawNegative = true;
    }
  }
  EXPECT_TRUE(sawNull);
  EXPECT_TRUE(sawNegative);
}

TEST_P(CatalogueRecordsTest, CustomersChangedAfterUp) {
  // A new session has no value for up: data_up is compared with null.
  EXPECT_EQ(records(u"Prov_Clientes").recsOut, 0);

  // Takes the middle stamp of the customers the provider covers, so some rows are certain to lie
  // after it.
  const auto stamps = query("select data_up from clientes where tipo = 1 and id_cliente <> 1 order by data_up");
  const auto middle = std::get<firebird::TimeStamp>(stamps.at(stamps.size() / 2).at(0));
  // A reference count made directly in the database, with the provider's filter and the same
  // stamp.
  const auto later = query("select count(*) from clientes where tipo = 1 and id_cliente <> 1 and data_up > ?", {middle});
  // The value as a Brazilian client's SQL timestamp parameter travels: text in the locale's format.
  char text[40];
  const auto civil = middle.date.civil();
  // Formats the text as two-digit day and month, four-digit year, then hours, minutes and seconds.
  std::snprintf(text, sizeof text, "%02u/%02u/%04d %02u:%02u:%02u", civil.day, civil.month, civil.year,
                middle.time.hours(), middle.time.minutes(), middle.time.seconds());
  // The text carries no fraction of a second, so a stamp with one would make the provider's
  // comparison differ from the reference count.
  ASSERT_EQ(middle.time.subSecond(), 0u);
  std::u16string up(text, text + std::strlen(text));
  // The stamp travels as an OLE string value inside a packed parameter list named up.
  const Records changed = records(u"Prov_Clientes", -1, 1, u"", packParams({inputParam(u"up", 36, Variant::oleStr(up))}));
  EXPECT_EQ(changed.recsOut, count(later));
  EXPECT_GT(changed.recsOut, 0);
  const std::size_t dataUp = fieldIndex(changed.packet.metadata, "DATA_UP");
  const std::size_t id = fieldIndex(changed.packet.metadata, "ID_CLIENTE");
  for (const dp::Row& row : changed.packet.rows) {
    EXPECT_NE(cellValue<std::int64_t>(row, id), 1);
    const auto& stamp = cellValue<dp::SqlTimeStamp>(row, dataUp);
    const auto mine = std::tuple(stamp.year, stamp.month, stamp.day, stamp.hour, stamp.minute, stamp.second);
    // Tuples compare field by field from year down to second, so this checks that each row's
    // DATA_UP is later than the middle stamp.
    EXPECT_GT(mine, std::tuple(static_cast<std::int16_t>(civil.year), static_cast<std::uint16_t>(civil.month),
                               static_cast<std::uint16_t>(civil.day), static_cast<std::uint16_t>(middle.time.hours()),
                               static_cast<std::uint16_t>(middle.time.minutes()),
                               static_cast<std::uint16_t>(middle.time.seconds())));
  }
  // The value stays for the session: a request without parameters runs with it again.
  EXPECT_EQ(records(u"Prov_Clientes").recsOut, changed.recsOut);
  // getParams reports the value the session kept, unchanged from what was sent.
  const auto params = decodeParams(catalogue().getParams(u"Prov_Clientes", Variant()).params);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].value, Variant::oleStr(up));
}

// Counts null CIDADE and CEP cells to show that the statement keeps customers who lack them.
TEST_P(CatalogueRecordsTest, AllCustomersIncludeThoseWithoutRegionOrContact) {
  const Records all = records(u"Prov_SqlTodososCliientes");
  const std::size_t city = fieldIndex(all.packet.metadata, "CIDADE");
  const std::size_t zip = fieldIndex(all.packet.metadata, "CEP");
  std::size_t noRegion = 0;
  std::size_t noContact = 0;
  for (const dp::Row& row : all.packet.rows) {
    noRegion += row.cells[city].isNull();
    noContact += row.cells[zip].isNull();
  }
  EXPECT_GT(noRegion, 0u);
  EXPECT_GT(noContact, 0u);
}

// Both getRecords and execute fail with the same text. The last check shows that a plain request
// after the refusals still delivers every customer column.
TEST_P(CatalogueRecordsTest, ProvidersWithTheDefaultOptionsRefuseClientStatements) {
  for (const auto* provider : {u"Prov_SqlTodososCliientes", u"DataSetProvider1"}) {
    EXPECT_PROVIDER_ERROR(records(provider, -1, 1, u"select * from funcionarios"), "EDatabaseError",
                          "CommandText changes are not allowed");
    // Even its own statement again; and nothing changed for the next request.
    EXPECT_PROVIDER_ERROR(catalogue().execute(provider, u"select 1 from rdb$database", Variant::null(), Variant()),
                          "EDatabaseError", "CommandText changes are not allowed");
  }
  EXPECT_EQ(records(u"Prov_SqlTodososCliientes").packet.metadata.fields.size(), kCustomers.size());
}

TEST_P(CatalogueRecordsTest, PersistentFieldsShapeWhatAClientStatementDelivers) {
  const Records wider =
      records(u"DataSetProvider2", -1, 1, u"select f.*, 'x' as extra from FUNCIONARIOS f where status = 1");
  // The extra column is dropped, because only the persistent fields appear. The row count still
  // follows the client's filter.
  EXPECT_EQ(fieldNames(wider.packet.metadata), (std::vector<std::string>{"ID_FUNCIONARIO", "NOME", "SENHA"}));
  EXPECT_EQ(wider.recsOut, count(query("select count(*) from funcionarios where status = 1")));

  // A client statement must supply every persistent field with a matching type, or the open fails
  // naming the dataset and the field.
  EXPECT_PROVIDER_ERROR(records(u"DataSetProvider2", -1, 1, u"select ID_FUNCIONARIO, NOME from FUNCIONARIOS"),
                        "EDatabaseError", "SQLDataSet1: Field 'SENHA' not found");
  EXPECT_PROVIDER_ERROR(
      records(u"DataSetProvider2", -1, 1, u"select ID_FUNCIONARIO, NOME, STATUS as senha from FUNCIONARIOS"),
      "EDatabaseError", "SQLDataSet1: Type mismatch for field 'SENHA', expecting: String actual: SmallInt");
  EXPECT_PROVIDER_ERROR(
      records(u"Prov_Sql_VendMes", -1, 1,
              u"select cast(1 as numeric(15,2)) as \"SUM\", 'x' as mesref, current_date as data_vencimento from rdb$database"),
      "EDatabaseError", "Sql_VendMes: Type mismatch for field 'SUM', expecting: Float actual: FMTBcdField");
  // A longer text column is cut to the field's size.
  const Records cut = records(u"DataSetProvider2", -1, 1,
                              u"select ID_FUNCIONARIO, NOME, NOME || NOME as SENHA from FUNCIONARIOS");
  // Column 2 is SENHA, whose persistent width is 10.
  for (const dp::Row& row : cut.packet.rows) {
    if (row.cells[2].hasValue()) {
      EXPECT_LE(cellValue<std::string>(row, 2).size(), 10u);
    }
  }
}

// The statement is padded with spaces and a line break. The plain request after it still uses this
// statement because the session keeps it; only a new session brings back the provider's own eight
// columns.
TEST_P(CatalogueRecordsTest, AClientStatementStaysForTheSession) {
  const std::u16string mine = u"  select ID, DESCRICAO from RESUMO1 where ID = 1\r\n";
  const Records first = records(u"Prov_Vendas", -1, 1, mine);
  EXPECT_EQ(fieldNames(first.packet.metadata), (std::vector<std::string>{"ID", "DESCRICAO"}));
  const Records again = records(u"Prov_Vendas");
  EXPECT_EQ(fieldNames(again.packet.metadata), (std::vector<std::string>{"ID", "DESCRICAO"}));
  EXPECT_EQ(again.recsOut, first.recsOut);
  newSession();
  EXPECT_EQ(records(u"Prov_Vendas").packet.metadata.fields.size(), 8u);
}

// Day numbers are compared with providers::packetDate of the server's current date. The window may
// start at most three days back and must reach beyond today.
TEST_P(CatalogueRecordsTest, TheThreeDayWindowsGroupByPaymentKind) {
  const auto today = std::get<firebird::Date>(query("select current_date from rdb$database").at(0).at(0));
  for (const auto* provider : {u"Prov_SQLDiaEspecie", u"DataSetProvider3"}) {
    SCOPED_TRACE(std::string(provider, provider + std::char_traits<char16_t>::length(provider)));
    const Records sums = records(provider);
    std::set<std::pair<std::int32_t, std::string>> groups;
    bool afterToday = false;
    for (const dp::Row& row : sums.packet.rows) {
      const std::int32_t day = cellValue<dp::Date>(row, 1).day;
      // Each pair of day and DESCRICAO must be new, so no payment kind appears twice on one day.
      EXPECT_TRUE(groups.emplace(day, cellValue<std::string>(row, 2)).second) << "a payment kind twice on a day";
      EXPECT_GE(day, providers::packetDate(today).day - 3);
      afterToday = afterToday || day > providers::packetDate(today).day;
    }
    EXPECT_TRUE(afterToday);
    EXPECT_GE(groups.size(), 4u);
  }
}

// Asserting on the direct count first makes a missing future order in the demo data fail here, not
// in the provider check.
TEST_P(CatalogueRecordsTest, SalesPerDayIncludeDaysAfterToday) {
  const auto later = query("select count(distinct data_vencimento) from pedidos where data_vencimento > current_date"
                           " and status = 2 and tipo = 1");
  ASSERT_GT(count(later), 0);
  const Records days = records(u"Prov_VendDia");
  const auto today = std::get<firebird::Date>(query("select current_date from rdb$database").at(0).at(0));
  std::size_t after = 0;
  for (const dp::Row& row : days.packet.rows) after += cellValue<dp::Date>(row, 0).day > providers::packetDate(today).day;
  EXPECT_GT(after, 0u);
}

// Only the first packet carries metadata, and ids rise strictly across packet borders. The packet
// count is total / 300 + 1: for example, 1000 orders give three full packets and a short fourth,
// and an exact multiple of 300 gets a trailing empty one.
TEST_P(CatalogueRecordsTest, PagesThroughALargeResult) {
  const std::u16string sql = u"select * from pedidos order by id_pedido";
  const auto total = count(query("select count(*) from pedidos"));
  const std::vector<Records> packets = fetchAll(u"Prov_Sql_ConsGerencia", 300, sql);
  std::int64_t rows = 0;
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < packets.size(); ++i) {
    EXPECT_EQ(packets[i].packet.includesMetadata, i == 0);
    for (const dp::Row& row : packets[i].packet.rows) {
      const std::int64_t id = cellValue<std::int64_t>(row, 0);
      EXPECT_GT(id, previous);
      previous = id;
      ++rows;
    }
  }
  EXPECT_EQ(rows, total);
  EXPECT_EQ(packets.size(), static_cast<std::size_t>(total / 300 + 1));
  // After fetchAll the dataset is closed, so a plain request reads the whole table again in one
  // packet. The demo size makes that packet larger than 30 KB.
  const Records whole = records(u"Prov_Sql_ConsGerencia");
  EXPECT_EQ(whole.recsOut, total);
  EXPECT_GT(whole.bytes, 30u * 1024u);
}

// Asking for exactly as many rows as exist gives a full packet, so the client cannot tell it was
// the last. The next request returns zero rows and no metadata.
TEST_P(CatalogueRecordsTest, AFullLastPacketIsFollowedByAnEmptyOne) {
  const auto total = count(query("select count(*) from funcionarios where status = 1"));
  const Records first = records(u"DataSetProvider2", static_cast<std::int32_t>(total));
  EXPECT_EQ(first.recsOut, total);
  const Records next = records(u"DataSetProvider2", static_cast<std::int32_t>(total), 0);
  EXPECT_EQ(next.recsOut, 0);
  EXPECT_FALSE(next.packet.includesMetadata);
}

TEST_P(CatalogueRecordsTest, AStatementChangeWaitsForAnOpenFetch) {
  const std::u16string sql = u"select id_pedido from pedidos order by id_pedido";
  const Records first = records(u"Prov_SQLD_VendAno", 10, 1, sql);
  ASSERT_EQ(first.recsOut, 10);
  // While the first fetch is open, a different statement is refused both by getRecords and by
  // execute.
  EXPECT_PROVIDER_ERROR(records(u"Prov_SQLD_VendAno", 10, 1, u"select 1 from rdb$database"), "EDatabaseError",
                        "SQLD_VendAno: Cannot perform this operation on an open dataset");
  EXPECT_PROVIDER_ERROR(catalogue().execute(u"Prov_SQLD_VendAno", u"", Variant::null(), Variant()), "EDatabaseError",
                        "SQLD_VendAno: Cannot perform this operation on an open dataset");
  // The same text is no change; the fetch goes on where it stopped.
  const Records next = records(u"Prov_SQLD_VendAno", 10, 0, sql);
  ASSERT_EQ(next.recsOut, 10);
  // The test expects the next packet's first id to follow the previous packet's last id directly.
  EXPECT_EQ(cellValue<std::int64_t>(next.packet.rows.front(), 0), cellValue<std::int64_t>(first.packet.rows.back(), 0) + 1);
  // A reset ends the fetch; then the new statement is taken.
  EXPECT_TRUE(catalogue().getRecords(u"Prov_SQLD_VendAno", 0, 2, u"", Variant(), Variant()).packet.isNull());
  EXPECT_EQ(records(u"Prov_SQLD_VendAno", -1, 1, u"select 1 from rdb$database").recsOut, 1);
}

// A count of 0 still returns metadata and keeps the dataset open, so the next request continues
// with rows and no metadata.
TEST_P(CatalogueRecordsTest, MetadataAloneLeavesTheDatasetOpen) {
  const Records described = records(u"Prov_Vendas", 0, 0);
  EXPECT_EQ(described.recsOut, 0);
  EXPECT_TRUE(described.packet.includesMetadata);
  const Records rows = records(u"Prov_Vendas", 5, 0);
  EXPECT_EQ(rows.recsOut, 5);
  EXPECT_FALSE(rows.packet.includesMetadata);
}

// Providers without a statement of their own fail on getRecords with one text, and on execute with
// another prefixed by the dataset name. They still run a client statement.
TEST_P(CatalogueRecordsTest, TheStatementlessProvidersNeedOne) {
  for (const auto* provider : {u"Prov_Sql_ConsGerencia", u"Prov_SQLD_VendAno"}) {
    EXPECT_PROVIDER_ERROR(records(provider), "EDatabaseError", "Missing query, table name or procedure name");
  }
  EXPECT_PROVIDER_ERROR(catalogue().execute(u"Prov_Sql_ConsGerencia", u"", Variant::null(), Variant()),
                        "EDatabaseError", "Sql_ConsGerencia: No SQL statement available");
  EXPECT_PROVIDER_ERROR(catalogue().execute(u"Prov_SQLD_VendAno", u"", Variant::null(), Variant()), "EDatabaseError",
                        "SQLD_VendAno: No SQL statement available");
  EXPECT_EQ(records(u"Prov_SQLD_VendAno", -1, 1, u"select count(*) from clientes").recsOut, 1);
}

TEST_P(CatalogueRecordsTest, AFailedRequestLeavesNothingOpen) {
  const Records partial = records(u"Prov_Vendas", 3);
  ASSERT_EQ(partial.recsOut, 3);
  // A database error reaches the caller as firebird::FirebirdError rather than as a ProviderError.
  EXPECT_THROW(records(u"Prov_Sql_ConsGerencia", -1, 1, u"select nada from lugar_nenhum"), firebird::FirebirdError);
  // The other provider's fetch goes on; the failed one runs the next statement it is given.
  EXPECT_EQ(records(u"Prov_Vendas", 3, 0).recsOut, 3);
  EXPECT_EQ(records(u"Prov_Sql_ConsGerencia", -1, 1, u"select 1 from rdb$database").recsOut, 1);
  // A persistent field that does not bind fails the open and closes what it opened.
  EXPECT_THROW(records(u"DataSetProvider2", 2, 1, u"select ID_FUNCIONARIO from FUNCIONARIOS"), ProviderError);
  EXPECT_EQ(records(u"DataSetProvider2", 2, 1, u"select ID_FUNCIONARIO, NOME, SENHA from FUNCIONARIOS").recsOut, 2);
}

TEST_P(CatalogueRecordsTest, TheReturnsProviderWithoutAConnection) {
  const std::string text = "SQLConnection property required for this operation";
  EXPECT_PROVIDER_ERROR(records(u"Prov_Devolucao"), "EDatabaseError", text);
  EXPECT_PROVIDER_ERROR(catalogue().execute(u"Prov_Devolucao", u"", Variant::null(), Variant()), "EDatabaseError", text);
  EXPECT_PROVIDER_ERROR(catalogue().rowRequest(u"Prov_Devolucao", Variant::null(), 1, Variant()), "EDatabaseError", text);
  EXPECT_PROVIDER_ERROR(catalogue().applyUpdates(u"Prov_Devolucao", Variant::null(), -1, Variant()), "EDatabaseError",
                        text);
  // getParams on this provider answers null instead of raising the connection error.
  EXPECT_TRUE(catalogue().getParams(u"Prov_Devolucao", Variant()).params.isNull());
  // DataSetProvider3 carries the same statement on the connection.
  EXPECT_GT(records(u"DataSetProvider3").recsOut, 0);
}

TEST_P(CatalogueRecordsTest, ParameterListsOfTheEntries) {
  const auto procedure = decodeParams(catalogue().getParams(u"DataSetProvider1", Variant()).params);
  ASSERT_EQ(procedure.size(), 4u);
  const std::u16string names[] = {u"INI", u"FIM", u"DEPTO", u"CENTRO"};
  const std::int32_t types[] = {9, 9, 3, 3};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(procedure[i].name, names[i]);
    EXPECT_TRUE(procedure[i].value.isEmpty());
    EXPECT_EQ(procedure[i].dataType, types[i]);
    EXPECT_EQ(procedure[i].paramType, 1);
    EXPECT_EQ(procedure[i].size, 0);
    EXPECT_EQ(procedure[i].precision, 4);
    EXPECT_EQ(procedure[i].numericScale, 0);
  }
  const auto customers = decodeParams(catalogue().getParams(u"Prov_Clientes", Variant()).params);
  ASSERT_EQ(customers.size(), 1u);
  EXPECT_EQ(customers[0].name, u"up");
  EXPECT_EQ(customers[0].dataType, 36);
  // Prov_Marca has no parameters until a client statement brings its markers, which getParams then
  // lists in order of appearance.
  EXPECT_TRUE(catalogue().getParams(u"Prov_Marca", Variant()).params.isNull());
  // A client statement brings its own markers.
  records(u"Prov_Marca", -1, 1, u"select * from l_vendas_marca where marca = :marca and valor_pedido > :minimo");
  const auto mine = decodeParams(catalogue().getParams(u"Prov_Marca", Variant()).params);
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0].name, u"marca");
  EXPECT_EQ(mine[1].name, u"minimo");
  EXPECT_EQ(mine[0].paramType, 1);
}

TEST_P(CatalogueRecordsTest, TheStoredProcedureTakesItsParameters) {
  // The reference rows come from calling the procedure directly with the same bounds and zero for
  // the last two arguments.
  const auto expected = query("select descricao, quantidade from gerencia_resumo(?, ?, 0, 0)",
                              {*firebird::Date::fromCivil(2000, 1, 1), *firebird::Date::fromCivil(2100, 1, 1)});
  const Variant params = packParams({inputParam(u"INI", 9, Variant::date(36526)), inputParam(u"FIM", 9, Variant::date(73051)),
                                     inputParam(u"DEPTO", 3, Variant::integer(0)),
                                     inputParam(u"CENTRO", 3, Variant::integer(0))});
  const Records summary = records(u"DataSetProvider1", -1, 1, u"", params);
  ASSERT_EQ(summary.recsOut, 7);
  for (std::size_t i = 0; i < 7; ++i) {
    // QUANTIDADE arrives in the packet as a 64-bit integer, while the direct query gives a 32-bit
    // one.
    EXPECT_EQ(cellValue<std::int64_t>(summary.packet.rows[i], 1), std::get<std::int32_t>(expected[i][1]));
  }
  EXPECT_TRUE(summary.params.isNull());  // all rows asked for: only output parameters come back
  const Records paged = records(u"DataSetProvider1", 3, 1, u"", params);
  // Compared with the call above, only the row count differs, and here all four parameters come
  // back.
  EXPECT_EQ(decodeParams(paged.params).size(), 4u);  // a packet of rows: all parameters come back
}

// The reply returns no params and hands the owner data back unchanged. The final run strips the
// two characters the update added, returning employee 1's name to what it was before.
TEST_P(CatalogueRecordsTest, ExecuteRunsAClientStatement) {
  const auto before = count(query("select count(*) from funcionarios where nome starting with 'ZZ'"));
  const auto reply = catalogue().execute(u"Prov_SQLD_VendAno",
                                         u"update funcionarios set nome = 'ZZ' || nome where id_funcionario = :id",
                                         packParams({inputParam(u"id", 3, Variant::integer(1))}), Variant::integer(7));
  EXPECT_TRUE(reply.params.isNull());
  EXPECT_EQ(reply.ownerData, Variant::integer(7));
  EXPECT_EQ(count(query("select count(*) from funcionarios where nome starting with 'ZZ'")), before + 1);
  run("update funcionarios set nome = substring(nome from 3) where id_funcionario = 1");
}

TEST_P(CatalogueRecordsTest, PacketsInXml) {
  // With options 1 | 8, the packet is expected as UTF-8 XML text. Rows are counted by their ROW
  // tags and must match both the database and recsOut.
  const auto reply = catalogue().getRecords(u"DataSetProvider2", -1, 1 | 8, u"", Variant::null(), Variant());
  const auto& bytes = reply.packet.asArray().packed;
  const std::string xml(bytes.begin(), bytes.end());
  EXPECT_TRUE(xml.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\""));
  EXPECT_NE(xml.find("attrname=\"SENHA\""), std::string::npos);
  std::size_t rows = 0;
  for (std::size_t at = xml.find("<ROW "); at != std::string::npos; at = xml.find("<ROW ", at + 1)) ++rows;
  EXPECT_EQ(static_cast<std::int64_t>(rows), count(query("select count(*) from funcionarios where status = 1")));
  EXPECT_EQ(static_cast<std::int64_t>(reply.recsOut), static_cast<std::int64_t>(rows));
}

// Instantiates every test of the suite for the embedded and server modes, named by modeParamName.
BREVANT_CATALOGUE_MODES(CatalogueRecordsTest);

}  // namespace
}  // namespace brevant::testing
