// Provider names as clients list and address them, and text in the server's ANSI code page.

#include <gtest/gtest.h>

#include "providers/ansi_text.h"
#include "providers/catalogue.h"
#include "providers/provider_names.h"

namespace brevant::providers {
namespace {

TEST(ProviderNamesTest, ListsTheThirteenNamesSortedWithTheUnderscoreFirst) {
  EXPECT_EQ(providerNameList(catalogueEntries()),
            u"DataSetProvider1,DataSetProvider2,DataSetProvider3,Prov_Clientes,Prov_Devolucao,Prov_Marca,"
            u"Prov_Sql_ConsGerencia,Prov_Sql_VendMes,Prov_SQLD_VendAno,Prov_SQLDiaEspecie,"
            u"Prov_SqlTodososCliientes,Prov_Vendas,Prov_VendDia");
}

TEST(ProviderNamesTest, FindsNamesWithoutRegardToCase) {
  const auto entries = catalogueEntries();
  EXPECT_EQ(entries[*findProvider(entries, u"prov_vendas")].provider, "Prov_Vendas");
  EXPECT_EQ(entries[*findProvider(entries, u"PROV_SQLD_VENDANO")].provider, "Prov_SQLD_VendAno");
  EXPECT_FALSE(findProvider(entries, u"Prov_Vendas "));
  EXPECT_FALSE(findProvider(entries, u"Prov_Vendaß"));
  EXPECT_FALSE(findProvider(entries, u""));
}

TEST(AnsiTextTest, ConvertsTheWindows1252Repertoire) {
  const std::u16string text = u"A\u00e7\u00e3o \u20ac\u201c\u0178\u00ff";
  const std::string bytes = utf16ToAnsi(text);
  EXPECT_EQ(bytes, "A\xe7\xe3o \x80\x93\x9f\xff");
  EXPECT_EQ(ansiToUtf16(bytes), text);
  EXPECT_EQ(ansiToUtf8("S\xe3o Paulo"), "S\xc3\xa3o Paulo");
  // Characters outside the code page, a surrogate pair counting as one.
  EXPECT_EQ(utf16ToAnsi(u"\u4e2d\U0001F600."), "??.");
}

}  // namespace
}  // namespace brevant::providers
