#pragma once
// The statements of the provider catalogue, exactly as its datasets hold them, for checking that each one
// runs unchanged on the demo database. The provider layer owns the catalogue (providers/catalogue.h); this
// header only picks the statements out of it.

#include <stdexcept>
#include <string_view>
#include <vector>

#include "providers/catalogue.h"

namespace brevant::testing::catalogue {

struct CatalogueStatement {
  std::string_view provider;
  std::string_view dataset;
  std::string_view sql;
};

inline const providers::CatalogueEntry& entryOf(std::string_view provider) {
  for (const providers::CatalogueEntry& entry : providers::catalogueEntries()) {
    if (entry.provider == provider) return entry;
  }
  throw std::logic_error("no provider " + std::string(provider));
}

// Every entry with an SQL statement of its own.
inline const std::vector<CatalogueStatement> kStatements = [] {
  std::vector<CatalogueStatement> statements;
  for (const std::string_view provider :
       {"Prov_Vendas", "DataSetProvider2", "Prov_SqlTodososCliientes", "Prov_Clientes", "Prov_Sql_VendMes",
        "Prov_VendDia", "Prov_SQLDiaEspecie", "Prov_Devolucao", "DataSetProvider3", "Prov_Marca"}) {
    const providers::CatalogueEntry& entry = entryOf(provider);
    statements.push_back({entry.provider, entry.dataset, entry.statement});
  }
  return statements;
}();

// The stored procedure of DataSetProvider1 (SQLStoredProc1) and its input parameters, in order.
inline const std::string_view kProcedure = entryOf("DataSetProvider1").statement;
inline const std::vector<std::string_view> kProcedureInputs = [] {
  std::vector<std::string_view> names;
  for (const providers::DeclaredParam& param : entryOf("DataSetProvider1").params) names.push_back(param.name);
  return names;
}();

}  // namespace brevant::testing::catalogue
