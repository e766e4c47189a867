// Parameter markers in SQL text: which colons become "?" and what reaches the database unchanged.

#include <gtest/gtest.h>

#include "firebird/sql_params.h"

namespace brevant::firebird {
namespace {

// text is the input; sql and names are the expected rewritten text and marker names.
struct MarkerCase {
  const char* what;
  std::string text;
  std::string sql;
  std::vector<std::string> names;
};

// Names come in text order and keep duplicates. A marker's name stops at any character that cannot
// belong to a name. "::" yields one literal colon, so ":::x" gives ":?". A colon followed by a
// blank, an operator or the end of the text stays unchanged. :"..." and :'...' take the quoted
// text as the name, and an unterminated one runs to the end of the text. Unterminated literals and
// comments keep the rest of the text unchanged, markers included.
TEST(SqlParamsTest, ReplacesMarkersAndKeepsEverythingElse) {
  const MarkerCase cases[] = {
      {"plain markers", "select * from t where a = :a and b=:b_2", "select * from t where a = ? and b=?", {"a", "b_2"}},
      {"digits and dollar", "values (:1, :p$x)", "values (?, ?)", {"1", "p$x"}},
      {"name ends at any other character", "where (:P1) and x=:P2||'%' and y=:P3\tand z=:P4+1 and w = :P5.",
       "where (?) and x=?||'%' and y=?\tand z=?+1 and w = ?.", {"P1", "P2", "P3", "P4", "P5"}},
      {"adjacent markers", ":a,:b;:c", "?,?;?", {"a", "b", "c"}},
      {"same name twice", "a = :x or b = :x", "a = ? or b = ?", {"x", "x"}},
      {"non-ASCII name", "a = :a\xc3\xa7\xc3\xa3o and b = 1", "a = ? and b = 1", {"a\xc3\xa7\xc3\xa3o"}},
      {"string literal", "where a = ':x' and b = :y", "where a = ':x' and b = ?", {"y"}},
      {"doubled quote inside a literal", "where a = 'it''s :x' and b = :y", "where a = 'it''s :x' and b = ?", {"y"}},
      {"quoted identifier", "select \"a:x\" from t where a = :a", "select \"a:x\" from t where a = ?", {"a"}},
      {"backquoted text", "select `:x` where a = :a", "select `:x` where a = ?", {"a"}},
      {"unterminated literal", "where a = 'abc :x", "where a = 'abc :x", {}},
      {"line comment", "select 1 -- :x\r\nfrom t where a = :a", "select 1 -- :x\r\nfrom t where a = ?", {"a"}},
      {"apostrophe in a line comment", "select 1 -- don't\r\nwhere a = :a and b = 'z'",
       "select 1 -- don't\r\nwhere a = ? and b = 'z'", {"a"}},
      {"line comment ended by LF", "-- :x\nwhere a = :a", "-- :x\nwhere a = ?", {"a"}},
      {"line comment ended by CR", "-- :x\rwhere a = :a", "-- :x\rwhere a = ?", {"a"}},
      {"marker right after the line break", "--c\r\n:a", "--c\r\n?", {"a"}},
      {"line comment at the end", "select :a -- :b", "select ? -- :b", {"a"}},
      {"the catalogue's comment and CR LF",
       "natureza_operacao.processo =2 --current_date - 30)\r\n             group by especie_pgto.descricao",
       "natureza_operacao.processo =2 --current_date - 30)\r\n             group by especie_pgto.descricao", {}},
      {"a single minus is no comment", "where a = b - :c - 1", "where a = b - ? - 1", {"c"}},
      {"block comment", "select /* :x 'y */ a from t where a = :a", "select /* :x 'y */ a from t where a = ?", {"a"}},
      {"unterminated block comment", "select a /* :x", "select a /* :x", {}},
      {"escaped colon", "select 'a' || ::x", "select 'a' || :x", {}},
      {"escaped colon before a marker", "a = :::x", "a = :?", {"x"}},
      {"colon before a blank", "a : b", "a : b", {}},
      {"colon before an operator", "x :=1 and (:)", "x :=1 and (:)", {}},
      {"colon at the end", "select a from t where b = :", "select a from t where b = :", {}},
      {"quoted name", "where a = :\"my name\" and b = :'p q'", "where a = ? and b = ?", {"my name", "p q"}},
      {"unterminated quoted name", "where a = :\"open", "where a = ?", {"open"}},
      {"no markers at all", "select * from rdb$database", "select * from rdb$database", {}},
      {"empty text", "", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both the rewritten text and the name list are checked for each case.
    const ParsedSql parsed = parseSqlParams(c.text);
    EXPECT_EQ(parsed.sql, c.sql);
    EXPECT_EQ(parsed.names, c.names);
  }
}

}  // namespace
}  // namespace brevant::firebird
