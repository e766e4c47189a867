// What the provider reads from SQL text: the table a change set goes to, one table or several, the plain
// ORDER BY, and the WHERE clause for parameters given to a query without markers.

#include <gtest/gtest.h>

#include "providers/catalogue.h"
#include "providers/sql_text.h"

namespace brevant::providers {
namespace {

// One statement, the table expected first in its FROM, and whether that FROM names more than one
// table.
struct TableCase {
  const char* sql;
  const char* table;
  bool multi;
};

// Unquoted names come back in upper case; quoted ones keep their case with doubled quotes undone.
// A procedure keeps its name, a derived table or a missing FROM gives an empty name, and only a
// join or a comma in the outer FROM makes a statement multi-table.
TEST(SqlTextTest, FindsTheFirstTableAfterFrom) {
  const TableCase cases[] = {
      {"select * from clientes where id = ?", "CLIENTES", false},
      {"select c.* from clientes c", "CLIENTES", false},
      {"select c.* from clientes as c where c.id = 1", "CLIENTES", false},
      {"select * from clientes c join regioes r on r.id = c.id", "CLIENTES", true},
      {"select * from clientes\r\n left join regioes on (1=1)", "CLIENTES", true},
      {"select * from a, b where a.x = b.x", "A", true},
      {"select * from a x, b y", "A", true},
      {"select * from \"Clientes\"", "Clientes", false},
      {"select * from \"Odd\"\"Name\" t", "Odd\"Name", false},
      {"select * from clientes;", "CLIENTES", false},
      {"select * from proc_x(:a, (1)) p", "PROC_X", false},
      {"select * from (select * from t)", "", false},
      {"select 1", "", false},
      // Tabs, line breaks and comments separate words; FROMs in comments and sub-selects do not count.
      {"select *\tfrom\tclientes", "CLIENTES", false},
      {"select a -- from x\r\nfrom clientes", "CLIENTES", false},
      {"select /* from x */ a from clientes", "CLIENTES", false},
      {"select (select max(x) from b) m, a.* from a", "A", false},
      {"select 'from x' from clientes", "CLIENTES", false},
      {"select * from clientes where x in (select y from z)", "CLIENTES", false},
      {"select * from clientes group by a", "CLIENTES", false},
  };
  for (const TableCase& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(firstTableName(c.sql), c.table);
    EXPECT_EQ(isMultiTableQuery(c.sql), c.multi);
  }
}

// Each listed catalogue statement must yield its first table; a provider missing from the
// catalogue stops that case.
TEST(SqlTextTest, TheCatalogueStatementsNameTheirFirstTable) {
  const std::pair<std::string_view, const char*> expected[] = {
      {"Prov_Vendas", "RESUMO1"},     {"DataSetProvider2", "FUNCIONARIOS"}, {"Prov_Clientes", "CLIENTES"},
      {"Prov_Sql_VendMes", "L_VENDAS_MES"}, {"Prov_VendDia", "PEDIDOS"}, {"Prov_SQLDiaEspecie", "PEDIDOS"},
      {"Prov_Marca", "L_VENDAS_MARCA"}, {"Prov_Devolucao", "PEDIDOS"}, {"DataSetProvider3", "PEDIDOS"},
      {"Prov_SqlTodososCliientes", "CLIENTES"}};
  for (const auto& [provider, table] : expected) {
    SCOPED_TRACE(provider);
    const CatalogueEntry* entry = nullptr;
    for (const CatalogueEntry& e : catalogueEntries()) {
      if (e.provider == provider) entry = &e;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(firstTableName(entry->statement), table);
  }
}

// Each item gives a name, in upper case unless quoted, or a column position with an empty name,
// and a direction. Null ordering and a following ROWS clause are allowed. A qualified name, an
// expression or a function empties the whole list, and an ORDER BY inside a sub-select is ignored.
TEST(SqlTextTest, ReadsPlainOrderByItemsOnly) {
  struct OrderCase {
    const char* sql;
    std::vector<std::string> names;
    std::vector<std::int32_t> positions;
    std::vector<bool> descending;
  };
  const OrderCase cases[] = {
      {"Select ID, DESCRICAO From RESUMO1 Order BY ID, DESCRICAO", {"ID", "DESCRICAO"}, {0, 0}, {false, false}},
      {"select a from t order by 2 desc, \"b\" asc", {"", "b"}, {2, 0}, {true, false}},
      {"select a from t order by a nulls last", {"A"}, {0}, {false}},
      {"select a from t order by t.a", {}, {}, {}},
      {"select a from t order by a + 1", {}, {}, {}},
      {"select a from t order by upper(a)", {}, {}, {}},
      {"select a from t", {}, {}, {}},
      {"select a from t where a in (select b from u order by b)", {}, {}, {}},
      {"select a from t order by a rows 10", {"A"}, {0}, {false}},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::vector<OrderItem> items = orderByItems(c.sql);
    ASSERT_EQ(items.size(), c.names.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].name, c.names[i]);
      EXPECT_EQ(items[i].position, c.positions[i]);
      EXPECT_EQ(items[i].descending, c.descending[i]);
    }
  }
}

// The clause goes right after the first table and before ORDER BY. Names are upper-cased, quoted
// with the given character and joined with "and". A statement that is not a query with a FROM
// comes back unchanged.
TEST(SqlTextTest, PutsTheParameterClauseAfterTheFirstTable) {
  EXPECT_EQ(withParamWhereClause("select * from T order by X", {"P"}, "\""),
            "select * from T   where \"P\" = ? order by X");
  EXPECT_EQ(withParamWhereClause("select * from T", {"p", "Q"}, "\""), "select * from T  where \"P\" = ? and \"Q\" = ?");
  // A name that is no plain identifier is quoted as it is, so it can never become SQL of its own.
  EXPECT_EQ(withParamWhereClause("select * from T", {"1=1 or \"x"}, "\""), "select * from T  where \"1=1 or \"\"x\" = ?");
  EXPECT_EQ(withParamWhereClause("update T set a = 1", {"P"}, "\""), "update T set a = 1");
  EXPECT_EQ(withParamWhereClause("select 1", {"P"}, "\""), "select 1");
}

// With an empty quote character a plain name is returned as it is, and a name that would need
// quotes comes back empty.
TEST(SqlTextTest, QuotesIdentifiers) {
  EXPECT_EQ(quoteIdentifier("NOME", "\""), "\"NOME\"");
  EXPECT_EQ(quoteIdentifier("A\"B", "\""), "\"A\"\"B\"");
  EXPECT_EQ(quoteIdentifier("NOME", ""), "NOME");
  EXPECT_EQ(quoteIdentifier("NO ME", ""), "");
}

// Blanks and control characters are trimmed from both ends; text made only of them becomes empty.
TEST(SqlTextTest, TrimsBlanksAndControlCharacters) {
  EXPECT_EQ(trimCommandText(u" \r\n\tselect 1 \r\n"), u"select 1");
  EXPECT_EQ(trimCommandText(u"\x01select\x1f"), u"select");
  EXPECT_EQ(trimCommandText(u" \t "), u"");
}

}  // namespace
}  // namespace brevant::providers
