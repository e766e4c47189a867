#pragma once
// The statements of the provider catalogue, exactly as its datasets hold them ("\r\n" is CR LF; every run of
// blanks belongs to the text), for checking that each one runs unchanged on the demo database. The provider
// layer owns the catalogue itself.

#include <string_view>

namespace brevant::testing::catalogue {

struct CatalogueStatement {
  std::string_view provider;
  std::string_view dataset;
  std::string_view sql;
};

inline constexpr CatalogueStatement kStatements[] = {
    {"Prov_Vendas", "DSVendas",
        "Select ID, DESCRICAO, TIPO, VALOR1, VALOR2, VALOR3, VALOR4, VALOR5 From RESUMO1 Order BY ID, DESCRICAO"},
    {"DataSetProvider2", "SQLDataSet1",
        "select ID_FUNCIONARIO, NOME, SENHA  from FUNCIONARIOS where status = 1"},
    {"Prov_SqlTodososCliientes", "SqlTodososCliientes",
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
        "                                                        where clientes.tipo = 1 and clientes.id_cliente <> 1"},
    {"Prov_Clientes", "DS_Clientes",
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
        "                                                        where clientes.tipo = 1 and clientes.id_cliente <> 1 and clientes.data_up >:up"},
    {"Prov_Sql_VendMes", "Sql_VendMes",
        "select sum(l_vendas_mes.valor_pedido),\r\n"
        "         l_vendas_mes.mes ||'/'|| l_vendas_mes.ano MESREF,\r\n"
        "        l_vendas_mes.data_vencimento\r\n"
        "         from L_VENDAS_MES\r\n"
        "where l_vendas_mes.tipo =1  and extract(month from l_vendas_mes.data_vencimento)>= \r\n"
        "extract (month from current_date -180) and extract(year from l_vendas_mes.data_vencimento)>= extract (year from  current_date -180)\r\n"
        "group by   MESREF, l_vendas_mes.data_vencimento\r\n"
        "order by l_vendas_mes.data_vencimento desc"},
    {"Prov_VendDia", "SQL_vendDia",
        "SELECT pedidos.data_vencimento, SUM(PEDIDOS.valor_pedido)AS SOMA FROM PEDIDOS\r\n"
        " join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza)\r\n"
        "WHERE pedidos.tipo=1 and (pedidos.data_vencimento>=current_date-7) and pedidos.status =2 and  natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =1\r\n"
        "group by data_vencimento"},
    {"Prov_SQLDiaEspecie", "SQLDiaEspecie",
        "select SUM(pedidos.valor_pedido) as soma,\r\n"
        "              pedidos.data_vencimento,\r\n"
        "             especie_pgto.descricao FROM pedidos\r\n"
        "           JOIN especie_pgto on (especie_pgto.id_especie = pedidos.id_especie)\r\n"
        "           join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza)\r\n"
        "WHERE (pedidos.data_vencimento>=current_date-3) and pedidos.status =2 and natureza_operacao.es = 1 and natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =1 --current_date - 30)\r\n"
        "             group by especie_pgto.descricao,   DATA_VENCIMENTO"},
    {"Prov_Devolucao", "Sql_Devolucao",
        "SELECT   SUM(pedidos.valor_pedido) as soma,\r\n"
        "              pedidos.data_vencimento,\r\n"
        "             especie_pgto.descricao FROM pedidos\r\n"
        "           JOIN especie_pgto on (especie_pgto.id_especie = pedidos.id_especie)\r\n"
        "           join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza)\r\n"
        "WHERE (pedidos.data_vencimento>=current_date-3) and pedidos.status =2 and natureza_operacao.es = 2 and natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =2 --current_date - 30)\r\n"
        "             group by especie_pgto.descricao,   DATA_VENCIMENTO"},
    {"DataSetProvider3", "SQLDataSet2",
        "SELECT   SUM(pedidos.valor_pedido) as soma,\r\n"
        "              pedidos.data_vencimento,\r\n"
        "             especie_pgto.descricao FROM pedidos\r\n"
        "           JOIN especie_pgto on (especie_pgto.id_especie = pedidos.id_especie)\r\n"
        "           join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza)\r\n"
        "WHERE (pedidos.data_vencimento>=current_date-3) and pedidos.status =2 and natureza_operacao.es = 2 and natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =2 --current_date - 30)\r\n"
        "             group by especie_pgto.descricao,   DATA_VENCIMENTO"},
    {"Prov_Marca", "SQLMarca",
        "select sum(valor_pedido)as soma, marca from L_VENDAS_MARCA\r\n"
        "group by marca"},
};

// The stored procedure of DataSetProvider1 (SQLStoredProc1) and its input parameters, in order.
inline constexpr std::string_view kProcedure = "GERENCIA_RESUMO";
inline constexpr std::string_view kProcedureInputs[] = {"INI", "FIM", "DEPTO", "CENTRO"};

}  // namespace brevant::testing::catalogue
