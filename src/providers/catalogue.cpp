/*
 * Holds the module's thirteen catalogue entries as constexpr data: each SQL text is a string_view
 * constant, and the declared parameters and persistent fields are separate arrays that entries
 * reach through spans. catalogueEntries hands out the whole table. Because everything lives in
 * static storage, every span and string_view it gives out stays valid for the life of the program.
 * Statement texts keep their blanks and CR LF breaks exactly, since a "--" comment runs only to
 * the end of its line and what follows must stay part of the SQL. kDevolucoesDiaEspecie is one
 * text shared by two entries.
 */
#include "providers/catalogue.h"

namespace brevant::providers {
namespace {

// Statements, exactly as the datasets hold them. Three of them end a line with the SQL comment
// "--current_date - 30)": the CR LF after it keeps the following group by clause in force.

// DSVendas
constexpr std::string_view kResumo =
    "Select ID, DESCRICAO, TIPO, VALOR1, VALOR2, VALOR3, VALOR4, VALOR5 From RESUMO1 Order BY ID, DESCRICAO";

// SQLDataSet1
constexpr std::string_view kFuncionarios =
    "select ID_FUNCIONARIO, NOME, SENHA  from FUNCIONARIOS where status = 1";

// SqlTodososCliientes
constexpr std::string_view kTodosClientes =
    "select  clientes.id_cliente,\r\n"
    "                                                        clientes.nome,\r\n"
    "                                                        clientes.data_up,\r\n"
    "                                                        clientes.data_cadastro,\r\n"
    "                                                        clientes.cpf_cnpj,\r\n"
    "                                                        clientes.pessoa,\r\n"
    "                                                        clientes.tipo,\r\n"
    "                                                        regioes.cidade,\r\n"
    "                                                        regioes.distrito,\r\n"
    "                                                        regioes.uf,\r\n"
    "                                                        clientes_dados.cep,\r\n"
    "                                                        clientes_dados.endereco,\r\n"
    "                                                        clientes_dados.numero,\r\n"
    "                                                        clientes_dados.bairro,\r\n"
    "                                                        clientes_dados.complemento,\r\n"
    "                                                        clientes_dados.fone_res,\r\n"
    "                                                        clientes_dados.fone_com,\r\n"
    "                                                        clientes_dados.celular \r\n"
    "                                                        from clientes \r\n"
    "                                                        left join clientes_dados on (clientes_dados.id_cliente = clientes.id_cliente) \r\n"
    "                                                        left join regioes on (regioes.id_regiao = clientes.id_regiao) \r\n"
    "                                                        where clientes.tipo = 1 and clientes.id_cliente <> 1";

// DS_Clientes
constexpr std::string_view kClientesAlterados =
    "select  clientes.id_cliente,\r\n"
    "                                                        clientes.nome,\r\n"
    "                                                        clientes.data_up,\r\n"
    "                                                        clientes.data_cadastro,\r\n"
    "                                                        clientes.cpf_cnpj,\r\n"
    "                                                        clientes.pessoa,\r\n"
    "                                                        clientes.tipo,\r\n"
    "                                                        regioes.cidade,\r\n"
    "                                                        regioes.distrito,\r\n"
    "                                                        regioes.uf,\r\n"
    "                                                        clientes_dados.cep,\r\n"
    "                                                        clientes_dados.endereco,\r\n"
    "                                                        clientes_dados.numero,\r\n"
    "                                                        clientes_dados.bairro,\r\n"
    "                                                        clientes_dados.complemento,\r\n"
    "                                                        clientes_dados.fone_res,\r\n"
    "                                                        clientes_dados.fone_com,\r\n"
    "                                                        clientes_dados.celular \r\n"
    "                                                        from clientes \r\n"
    "                                                        left join clientes_dados on (clientes_dados.id_cliente = clientes.id_cliente) \r\n"
    "                                                        left join regioes on (regioes.id_regiao = clientes.id_regiao) \r\n"
    "                                                        where clientes.tipo = 1 and clientes.id_cliente <> 1 and clientes.data_up >:up";

// Sql_VendMes
constexpr std::string_view kVendasMes =
    "select sum(l_vendas_mes.valor_pedido),\r\n"
    "         l_vendas_mes.mes ||'/'|| l_vendas_mes.ano MESREF,\r\n"
    "        l_vendas_mes.data_vencimento\r\n"
    "         from L_VENDAS_MES\r\n"
    "where l_vendas_mes.tipo =1  and extract(month from l_vendas_mes.data_vencimento)>= \r\n"
    "extract (month from current_date -180) and extract(year from l_vendas_mes.data_vencimento)>= extract (year from  current_date -180)\r\n"
    "group by   MESREF, l_vendas_mes.data_vencimento\r\n"
    "order by l_vendas_mes.data_vencimento desc";

// SQL_vendDia
constexpr std::string_view kVendasDia =
    "SELECT pedidos.data_vencimento, SUM(PEDIDOS.valor_pedido)AS SOMA FROM PEDIDOS\r\n"
    " join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza)\r\n"
    "WHERE pedidos.tipo=1 and (pedidos.data_vencimento>=current_date-7) and pedidos.status =2 and  natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =1\r\n"
    "group by data_vencimento";

// SQLDiaEspecie
constexpr std::string_view kVendasDiaEspecie =
    "select SUM(pedidos.valor_pedido) as soma,\r\n"
    "              pedidos.data_vencimento,\r\n"
    "             especie_pgto.descricao FROM pedidos\r\n"
    "           JOIN especie_pgto on (especie_pgto.id_especie = pedidos.id_especie)\r\n"
    "           join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza)\r\n"
    "WHERE (pedidos.data_vencimento>=current_date-3) and pedidos.status =2 and natureza_operacao.es = 1 and natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =1 --current_date - 30)\r\n"
    "             group by especie_pgto.descricao,   DATA_VENCIMENTO";

// Sql_Devolucao and SQLDataSet2 (one text)
constexpr std::string_view kDevolucoesDiaEspecie =
    "SELECT   SUM(pedidos.valor_pedido) as soma,\r\n"
    "              pedidos.data_vencimento,\r\n"
    "             especie_pgto.descricao FROM pedidos\r\n"
    "           JOIN especie_pgto on (especie_pgto.id_especie = pedidos.id_especie)\r\n"
    "           join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza)\r\n"
    "WHERE (pedidos.data_vencimento>=current_date-3) and pedidos.status =2 and natureza_operacao.es = 2 and natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =2 --current_date - 30)\r\n"
    "             group by especie_pgto.descricao,   DATA_VENCIMENTO";

// SQLMarca
constexpr std::string_view kVendasMarca =
    "select sum(valor_pedido)as soma, marca from L_VENDAS_MARCA\r\n"
    "group by marca";

// Input parameters of the stored procedure GERENCIA_RESUMO, in declared order. The aggregate
// fields run name, type, direction, size, precision, scale, so each of the four has size 0,
// precision 4 and scale 0.
constexpr DeclaredParam kResumoGerenciaParams[] = {
    {"INI", FieldType::Date, ParamType::Input, 0, 4, 0},
    {"FIM", FieldType::Date, ParamType::Input, 0, 4, 0},
    {"DEPTO", FieldType::Integer, ParamType::Input, 0, 4, 0},
    {"CENTRO", FieldType::Integer, ParamType::Input, 0, 4, 0},
};

// The one parameter of kClientesAlterados; its name matches the :up placeholder in the last
// condition, clientes.data_up >:up, so the query returns only clients changed after the given
// timestamp.
constexpr DeclaredParam kClientesAlteradosParams[] = {
    {"up", FieldType::TimeStamp, ParamType::Input, 0, 0, 0},
};

// Persistent fields of SQLDataSet1: only these three columns reach the client, in this order,
// whatever else the query returns. Each component name is the dataset name followed by the field
// name. ID_FUNCIONARIO is the only required field, and the two strings hold 50 and 10 characters.
constexpr PersistentField kFuncionariosFields[] = {
    {"SQLDataSet1ID_FUNCIONARIO", "ID_FUNCIONARIO", FieldType::Integer, 0, true},
    {"SQLDataSet1NOME", "NOME", FieldType::String, 50, false},
    {"SQLDataSet1SENHA", "SENHA", FieldType::String, 10, false},
};

// Persistent fields of Sql_VendMes. The sum column has no alias in kVendasMes, so it is matched by
// the name SUM; MESREF is the alias of the month/year concatenation and is declared as a
// 13-character string.
constexpr PersistentField kVendasMesFields[] = {
    {"Sql_VendMesSUM", "SUM", FieldType::Float, 0, false},
    {"Sql_VendMesMESREF", "MESREF", FieldType::String, 13, false},
    {"Sql_VendMesDATA_VENCIMENTO", "DATA_VENCIMENTO", FieldType::Date, 0, false},
};

using provider_options::kBoth;
using provider_options::kDefault;

// One entry per provider in the form's order, each giving provider, dataset, kind, statement or
// procedure name, hasConnection, params, fields and options; {} is an empty span. DataSetProvider1
// and Prov_SqlTodososCliientes are the only entries with kDefault, so allowsCommandText() is false
// just for them and true for the other eleven. Prov_Devolucao is the only entry without a
// connection, while DataSetProvider3 runs the same text with one. DataSetProvider1 is the only
// stored procedure.
constexpr CatalogueEntry kEntries[] = {
    {"Prov_Vendas", "DSVendas", DatasetKind::Query, kResumo, true, {}, {}, kBoth},
    {"DataSetProvider1", "SQLStoredProc1", DatasetKind::StoredProc, "GERENCIA_RESUMO", true, kResumoGerenciaParams,
     {}, kDefault},
    {"DataSetProvider2", "SQLDataSet1", DatasetKind::Query, kFuncionarios, true, {}, kFuncionariosFields, kBoth},
    {"Prov_Clientes", "DS_Clientes", DatasetKind::Query, kClientesAlterados, true, kClientesAlteradosParams, {},
     kBoth},
    {"Prov_Sql_ConsGerencia", "Sql_ConsGerencia", DatasetKind::Query, "", true, {}, {}, kBoth},
    {"Prov_Sql_VendMes", "Sql_VendMes", DatasetKind::Query, kVendasMes, true, {}, kVendasMesFields, kBoth},
    {"Prov_SQLD_VendAno", "SQLD_VendAno", DatasetKind::Query, "", true, {}, {}, kBoth},
    {"Prov_VendDia", "SQL_vendDia", DatasetKind::Query, kVendasDia, true, {}, {}, kBoth},
    {"Prov_SQLDiaEspecie", "SQLDiaEspecie", DatasetKind::Query, kVendasDiaEspecie, true, {}, {}, kBoth},
    {"Prov_Marca", "SQLMarca", DatasetKind::Query, kVendasMarca, true, {}, {}, kBoth},
    // The form gives this dataset no connection (see provider.h for what its requests do).
    {"Prov_Devolucao", "Sql_Devolucao", DatasetKind::Query, kDevolucoesDiaEspecie, false, {}, {}, kBoth},
    {"DataSetProvider3", "SQLDataSet2", DatasetKind::Query, kDevolucoesDiaEspecie, true, {}, {}, kBoth},
    {"Prov_SqlTodososCliientes", "SqlTodososCliientes", DatasetKind::Query, kTodosClientes, true, {}, {}, kDefault},
};

}  // namespace

// The array converts to a span over all thirteen entries.
std::span<const CatalogueEntry> catalogueEntries() { return kEntries; }

}  // namespace brevant::providers
