#!/usr/bin/env bash
# Tests create-demo-db.sh and the demo database it produces: builds small
# databases in a temporary directory and checks them with isql-fb.
# The last line of output is "N passed, M failed"; exit status 1 if any failed.
#
# Every isql-fb start costs ~0.2 s (embedded engine start-up), so the SQL
# checks are collected into batches and run in one session per database.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
create="$here/create-demo-db.sh"
orders=400
anchor=2025-03-15 # for the determinism checks

tmp="$(mktemp -d "${TMPDIR:-/tmp}/check-demo-db.XXXXXX")"
trap 'rm -rf -- "$tmp"' EXIT
if ((EUID != 0)) && [[ -z "${FIREBIRD_LOCK:-}" ]]; then
    export FIREBIRD_LOCK="$tmp/lock"
    mkdir "$tmp/lock"
fi

passed=0
failed=0

pass() {
    passed=$((passed + 1))
    echo "ok   $1"
}

fail() {
    failed=$((failed + 1))
    echo "FAIL $1"
    # Detail, shortened: a failed query may have printed a whole result set.
    if [[ -n "${2:-}" ]]; then
        head -n 15 <<<"$2" | while IFS= read -r line; do echo "       $line"; done
    fi
}

# expect_exit NAME STATUS COMMAND...: STATUS is 0 or "nonzero".
expect_exit() {
    local name="$1" want="$2" rc=0 out
    shift 2
    out="$("$@" 2>&1)" || rc=$?
    if [[ "$want" == 0 && $rc == 0 ]] || [[ "$want" == nonzero && $rc != 0 ]]; then
        pass "$name"
    else
        fail "$name" "exit status $rc, output: $out"
    fi
}

# --- SQL check batches -----------------------------------------------------------
#
# check KIND NAME WANT SQL queues one query; run_checks DB [ISQL ARGS] runs the
# queue in one isql session (no connection charset unless given, like the
# DataSnap server) and reports each check. Kinds:
#   value     the query's single value equals WANT
#   positive  the query's single value is an integer > 0
#   rows      the query, run as is, returns at least WANT rows
#   mesref    the declared length of the MESREF column is <= WANT
#   bytes     the raw output contains the hex bytes WANT

kinds=()
names=()
wants=()
batch="$tmp/batch.sql"
: >"$batch"

check() {
    local i=${#kinds[@]}
    kinds+=("$1")
    names+=("$2")
    wants+=("$3")
    {
        echo "SELECT 'BEGIN $i' FROM RDB\$DATABASE;"
        case "$1" in
            rows) printf 'SET COUNT ON;\n%s;\nSET COUNT OFF;\n' "$4" ;;
            mesref) printf 'SET SQLDA_DISPLAY ON;\n%s;\nSET SQLDA_DISPLAY OFF;\n' "$4" ;;
            *) printf '%s;\n' "$4" ;;
        esac
    } >>"$batch"
}

run_checks() {
    local db="$1" i out got
    shift
    {
        printf "CONNECT '%s' USER 'SYSDBA';\nSET HEADING OFF;\n" "$db"
        cat "$batch"
    } >"$tmp/run.sql"
    rm -f "$tmp"/block.*
    # -m puts error messages in line with the output of the failing check.
    isql-fb -q -m "$@" -i "$tmp/run.sql" >"$tmp/run.out" 2>&1 || true
    awk -v dir="$tmp" '$1 == "BEGIN" && NF == 2 { f = dir "/block." $2; next }
                       f { print > f }' "$tmp/run.out"
    for i in "${!kinds[@]}"; do
        if [[ ! -f "$tmp/block.$i" ]]; then
            fail "${names[$i]}" "no output; isql said: $(head -20 "$tmp/run.out")"
            continue
        fi
        out="$(<"$tmp/block.$i")"
        if grep -q 'Statement failed' <<<"$out"; then
            fail "${names[$i]}" "$out"
            continue
        fi
        case "${kinds[$i]}" in
            value | positive)
                got="$(awk 'NF { $1 = $1; print }' <<<"$out")"
                if [[ "${kinds[$i]}" == value && "$got" == "${wants[$i]}" ]] ||
                    [[ "${kinds[$i]}" == positive && "$got" =~ ^[0-9]+$ && "$got" -gt 0 ]]; then
                    pass "${names[$i]}"
                else
                    fail "${names[$i]}" "expected ${wants[$i]:-a count > 0}, got: $got"
                fi
                ;;
            rows)
                got="$(awk '/^Records affected:/ { print $3 }' <<<"$out")"
                if [[ "$got" =~ ^[0-9]+$ ]] && ((got >= wants[i])); then
                    pass "${names[$i]} ($got rows)"
                else
                    fail "${names[$i]}" "expected at least ${wants[$i]} rows, got: $out"
                fi
                ;;
            mesref)
                got="$(awk '/sqltype/ { l = $0 }
                            /alias: MESREF/ { sub(/.* len: /, "", l); sub(/ .*/, "", l); print l }' <<<"$out")"
                if [[ "$got" =~ ^[0-9]+$ ]] && ((got <= wants[i])); then
                    pass "${names[$i]} ($got)"
                else
                    fail "${names[$i]}" "declared length: '$got'"
                fi
                ;;
            bytes)
                got="$(od -An -tx1 <<<"$out" | tr -d ' \n')"
                if [[ "$got" == *"${wants[$i]}"* ]]; then
                    pass "${names[$i]}"
                else
                    fail "${names[$i]}" "bytes: $got"
                fi
                ;;
        esac
    done
    kinds=()
    names=()
    wants=()
    : >"$batch"
}

# value DB SQL: the single value a query returns, blanks trimmed.
value() {
    printf "CONNECT '%s' USER 'SYSDBA';\nSET HEADING OFF;\n%s;\n" "$1" "$2" >"$tmp/value.sql"
    isql-fb -q -bail -i "$tmp/value.sql" 2>&1 | awk 'NF { $1 = $1; print }'
}

# --- creation ----------------------------------------------------------------------

db="$tmp/demo.fdb"
expect_exit "create a $orders-order database" 0 "$create" "$db" --orders "$orders"
if [[ ! -f "$db" ]]; then
    fail "database file exists"
    echo "$passed passed, $failed failed"
    exit 1
fi
perm="$(stat -c %a "$db")"
if [[ "$perm" == 660 ]]; then pass "file mode is 660"; else fail "file mode is 660" "mode $perm"; fi
if ((EUID == 0)) && getent passwd firebird >/dev/null; then
    owner="$(stat -c %U:%G "$db")"
    if [[ "$owner" == firebird:firebird ]]; then
        pass "file owned by firebird"
    else
        fail "file owned by firebird" "owner $owner"
    fi
fi

# --- objects and columns -------------------------------------------------------------

# Selecting every column the application uses proves the objects and the names.
while read -r object columns; do
    check rows "$object has the expected columns" 0 "select $columns from $object where 1 = 0"
done <<'EOF'
RESUMO1 ID, DESCRICAO, TIPO, VALOR1, VALOR2, VALOR3, VALOR4, VALOR5
FUNCIONARIOS ID_FUNCIONARIO, NOME, SENHA, STATUS
CLIENTES ID_CLIENTE, NOME, DATA_UP, DATA_CADASTRO, CPF_CNPJ, PESSOA, TIPO, ID_REGIAO
CLIENTES_DADOS ID_CLIENTE, CEP, ENDERECO, NUMERO, BAIRRO, COMPLEMENTO, FONE_RES, FONE_COM, CELULAR
REGIOES ID_REGIAO, CIDADE, DISTRITO, UF
NATUREZA_OPERACAO ID_NATUREZA, DESCRICAO, ES, TIPO, OPERACAO, PROCESSO
ESPECIE_PGTO ID_ESPECIE, DESCRICAO
PEDIDOS ID_PEDIDO, ID_CLIENTE, ID_NATUREZA, ID_ESPECIE, ID_MARCA, ID_DEPTO, ID_CENTRO, DATA_EMISSAO, DATA_VENCIMENTO, VALOR_PEDIDO, TIPO, STATUS
MARCAS ID_MARCA, DESCRICAO
L_VENDAS_MES VALOR_PEDIDO, MES, ANO, DATA_VENCIMENTO, TIPO
L_VENDAS_MARCA VALOR_PEDIDO, MARCA
EOF
check value "GERENCIA_RESUMO is a selectable procedure" 1 \
    "select rdb\$procedure_type from rdb\$procedures where rdb\$procedure_name = 'GERENCIA_RESUMO'"
check value "VALOR_PEDIDO is DOUBLE PRECISION in PEDIDOS and both views" 3 \
    "select count(*) from rdb\$relation_fields rf join rdb\$fields f on f.rdb\$field_name = rf.rdb\$field_source
      where rf.rdb\$field_name = 'VALOR_PEDIDO' and f.rdb\$field_type = 27
        and rf.rdb\$relation_name in ('PEDIDOS', 'L_VENDAS_MES', 'L_VENDAS_MARCA')"
check value "index on PEDIDOS.DATA_VENCIMENTO is active" 1 \
    "select count(*) from rdb\$indices i join rdb\$index_segments s on s.rdb\$index_name = i.rdb\$index_name
      where i.rdb\$relation_name = 'PEDIDOS' and s.rdb\$field_name = 'DATA_VENCIMENTO'
        and coalesce(i.rdb\$index_inactive, 0) = 0"
check value "database default charset is WIN1252" WIN1252 \
    "select trim(rdb\$character_set_name) from rdb\$database"
check value "all text columns are WIN1252" 0 \
    "select count(*) from rdb\$relation_fields rf join rdb\$fields f on f.rdb\$field_name = rf.rdb\$field_source
      where coalesce(rf.rdb\$system_flag, 0) = 0 and f.rdb\$character_set_id not in (0, 53)"

# --- the queries the DataSnap providers run --------------------------------------------

check rows "provider: daily sales, last 7 days" 1 \
    "SELECT pedidos.data_vencimento, SUM(PEDIDOS.valor_pedido)AS SOMA FROM PEDIDOS join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza) WHERE pedidos.tipo=1 and (pedidos.data_vencimento>=current_date-7) and pedidos.status =2 and  natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =1 group by data_vencimento"
check rows "provider: sales by payment kind, last 3 days" 2 \
    "select SUM(pedidos.valor_pedido) as soma, pedidos.data_vencimento, especie_pgto.descricao FROM pedidos JOIN especie_pgto on (especie_pgto.id_especie = pedidos.id_especie) join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza) WHERE (pedidos.data_vencimento>=current_date-3) and pedidos.status =2 and natureza_operacao.es = 1 and natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =1 --current_date - 30)
group by especie_pgto.descricao,   DATA_VENCIMENTO"
check rows "provider: returns by payment kind, last 3 days" 2 \
    "select SUM(pedidos.valor_pedido) as soma, pedidos.data_vencimento, especie_pgto.descricao FROM pedidos JOIN especie_pgto on (especie_pgto.id_especie = pedidos.id_especie) join natureza_operacao on (natureza_operacao.id_natureza = pedidos.id_natureza) WHERE (pedidos.data_vencimento>=current_date-3) and pedidos.status =2 and natureza_operacao.es = 2 and natureza_operacao.tipo =1 and natureza_operacao.operacao =1 and natureza_operacao.processo =2 --current_date - 30)
group by especie_pgto.descricao,   DATA_VENCIMENTO"
sales_by_month="select sum(l_vendas_mes.valor_pedido), l_vendas_mes.mes ||'/'|| l_vendas_mes.ano MESREF, l_vendas_mes.data_vencimento from L_VENDAS_MES where l_vendas_mes.tipo =1  and extract(month from l_vendas_mes.data_vencimento)>= extract (month from current_date -180) and extract(year from l_vendas_mes.data_vencimento)>= extract (year from  current_date -180) group by   MESREF, l_vendas_mes.data_vencimento order by l_vendas_mes.data_vencimento desc"
check rows "provider: sales by month, last 180 days" 1 "$sales_by_month"
check rows "provider: sales by brand" 1 \
    "select sum(valor_pedido)as soma, marca from L_VENDAS_MARCA group by marca"
check rows "provider: summary" 10 \
    "Select ID, DESCRICAO, TIPO, VALOR1, VALOR2, VALOR3, VALOR4, VALOR5 From RESUMO1 Order BY ID, DESCRICAO"
check rows "provider: active employees" 1 \
    "select ID_FUNCIONARIO, NOME, SENHA  from FUNCIONARIOS where status = 1"
check rows "provider: customers" 20 \
    "select clientes.id_cliente, clientes.nome, clientes.data_up, clientes.data_cadastro, clientes.cpf_cnpj, clientes.pessoa, clientes.tipo, regioes.cidade, regioes.distrito, regioes.uf, clientes_dados.cep, clientes_dados.endereco, clientes_dados.numero, clientes_dados.bairro, clientes_dados.complemento, clientes_dados.fone_res, clientes_dados.fone_com, clientes_dados.celular from clientes left join clientes_dados on (clientes_dados.id_cliente = clientes.id_cliente) left join regioes on (regioes.id_regiao = clientes.id_regiao) where clientes.tipo = 1 and clientes.id_cliente <> 1"

# MESREF feeds a 13-character field: check the declared length and the values.
check mesref "MESREF is declared with at most 13 characters" 13 "$sales_by_month"
check value "MESREF values look like DEZ/2026" 0 \
    "select count(*) from L_VENDAS_MES where char_length(mes || '/' || ano) <> 8 or mes not in
        ('JAN','FEV','MAR','ABR','MAI','JUN','JUL','AGO','SET','OUT','NOV','DEZ')"

# --- the data ---------------------------------------------------------------------------

sale="n.es = 1 and n.tipo = 1 and n.operacao = 1 and n.processo = 1"
devolution="n.es = 2 and n.tipo = 1 and n.operacao = 1 and n.processo = 2"
check positive "orders due after today inside the 3-day window" "" \
    "select count(*) from pedidos where data_vencimento >= current_date - 3 and data_vencimento > current_date"
check value "each day from today-3 to today+7 has closed sales on 3+ payment kinds" 11 \
    "select count(*) from (select p.data_vencimento from pedidos p
       join natureza_operacao n on n.id_natureza = p.id_natureza
      where p.data_vencimento between current_date - 3 and current_date + 7
        and p.status = 2 and p.tipo = 1 and $sale
      group by 1 having count(distinct p.id_especie) >= 3)"
check value "each day from today-3 to today+7 has closed returns on 2+ payment kinds" 11 \
    "select count(*) from (select p.data_vencimento from pedidos p
       join natureza_operacao n on n.id_natureza = p.id_natureza
      where p.data_vencimento between current_date - 3 and current_date + 7
        and p.status = 2 and p.tipo = 1 and $devolution
      group by 1 having count(distinct p.id_especie) >= 2)"
check positive "orders in other statuses and natures" "" \
    "select count(*) from pedidos p join natureza_operacao n on n.id_natureza = p.id_natureza
      where p.status <> 2 and not ($sale) and not ($devolution)"
check value "due dates run from about today-200 to today+7..30" yes \
    "select iif(min(data_vencimento) <= current_date - 180 and max(data_vencimento) >= current_date + 7
                and max(data_vencimento) <= current_date + 30, 'yes', 'no') from pedidos"
check value "customer 1 is CONSUMIDOR FINAL, TIPO 1" "CONSUMIDOR FINAL/1" \
    "select trim(nome) || '/' || tipo from clientes where id_cliente = 1"
check positive "customers with TIPO <> 1" "" "select count(*) from clientes where tipo <> 1"
check positive "customers without a region (NULL)" "" \
    "select count(*) from clientes where id_regiao is null"
check positive "customers pointing at a missing region" "" \
    "select count(*) from clientes c where c.id_regiao is not null
        and not exists (select 1 from regioes r where r.id_regiao = c.id_regiao)"
check positive "customers without contact data" "" \
    "select count(*) from clientes c
      where not exists (select 1 from clientes_dados d where d.id_cliente = c.id_cliente)"
check positive "customers sharing an identical DATA_UP" "" \
    "select count(*) from (select data_up from clientes group by data_up having count(*) > 1)"
check positive "employees with STATUS 0" "" "select count(*) from funcionarios where status = 0"
check positive "employees with STATUS 1" "" "select count(*) from funcionarios where status = 1"
check value "octet_length('João') is 4 in WIN1252" 4 \
    "select octet_length(substring(nome from 1 for 4)) from funcionarios where id_funcionario = 2"
check bytes "NONE connection gets WIN1252 bytes for 'João'" 4a6fe36f \
    "select nome from funcionarios where id_funcionario = 2"

# --- GERENCIA_RESUMO ----------------------------------------------------------------

check positive "GERENCIA_RESUMO(today-30, today+30, null, null) has sales" "" \
    "select quantidade from gerencia_resumo(current_date - 30, current_date + 30, null, null)
      where descricao = 'Vendas'"
check value "GERENCIA_RESUMO with 0, 0 equals null, null" 7 \
    "select count(*) from (
       select descricao, quantidade, valor from gerencia_resumo(current_date - 30, current_date + 30, null, null)
       union
       select descricao, quantidade, valor from gerencia_resumo(current_date - 30, current_date + 30, 0, 0))"
check value "GERENCIA_RESUMO filtered by department and cost centre sells less" yes \
    "select iif(f.valor > 0 and f.valor < a.valor, 'yes', 'no')
       from gerencia_resumo(current_date - 30, current_date + 30, 1, 2) f,
            gerencia_resumo(current_date - 30, current_date + 30, null, null) a
      where f.descricao = 'Vendas' and a.descricao = 'Vendas'"
check value "GERENCIA_RESUMO with NULL dates gives zero totals" "7 zero" \
    "select count(*) || iif(sum(quantidade) = 0 and sum(valor) = 0, ' zero', ' nonzero')
       from gerencia_resumo(null, null, null, null)"

run_checks "$db"

# Through a UTF8 connection the accents must come back as written here.
check value "accented employee name round-trips (UTF8 connection)" "João Batista Gonçalves" \
    "select nome from funcionarios where id_funcionario = 2"
check value "accented region and payment names round-trip" "Ribeirão Preto/Cartão de Crédito" \
    "select r.cidade || '/' || e.descricao from regioes r, especie_pgto e
      where r.id_regiao = 1 and e.id_especie = 2"
check positive "customers with accented names" "" \
    "select count(*) from clientes where nome similar to '%(ã|ç|é|í|ó|ú|ô|â|á|ê)%'"
run_checks "$db" -ch UTF8

# --- determinism and the command line --------------------------------------------------

fingerprint="select
  (select count(*) || ':' || sum(valor_pedido) || ':' || sum(mod(hash(id_pedido || '|' || id_cliente || '|'
          || id_natureza || '|' || id_especie || '|' || id_marca || '|' || id_depto || '|' || id_centro || '|'
          || data_emissao || '|' || data_vencimento || '|' || tipo || '|' || status), 1000003)) from pedidos),
  (select count(*) || ':' || sum(mod(hash(id_cliente || '|' || nome || '|' || coalesce(data_up, '') || '|'
          || coalesce(data_cadastro, '') || '|' || coalesce(cpf_cnpj, '') || '|' || pessoa || '|' || tipo
          || '|' || coalesce(id_regiao, 0)), 1000003)) from clientes),
  (select count(*) || ':' || sum(mod(hash(id_cliente || '|' || cep || '|' || endereco || '|' || numero
          || '|' || bairro || '|' || coalesce(complemento, '') || '|' || coalesce(fone_res, '') || '|'
          || coalesce(fone_com, '') || '|' || coalesce(celular, '')), 1000003)) from clientes_dados)
  from rdb\$database"
expect_exit "create a database with --anchor $anchor" 0 \
    "$create" "$tmp/a.fdb" --orders "$orders" --anchor "$anchor"
expect_exit "... and another with the same arguments" 0 \
    "$create" "$tmp/b.fdb" --orders "$orders" --anchor="$anchor"
fa="$(value "$tmp/a.fdb" "$fingerprint")" || true
fb="$(value "$tmp/b.fdb" "$fingerprint")" || true
if [[ "$fa" =~ ^[0-9] && "$fa" == "$fb" ]]; then
    pass "same arguments give identical data"
else
    fail "same arguments give identical data" "$fa"$'\n'"$fb"
fi
check value "--anchor moves the due dates" yes \
    "select iif(min(data_vencimento) >= date '$anchor' - 200
                and max(data_vencimento) <= date '$anchor' + 30
                and (select count(*) from pedidos where data_vencimento = date '$anchor' + 7) >= 7,
                'yes', 'no') from pedidos"
run_checks "$tmp/a.fdb"

sum_before="$(cksum <"$db")"
expect_exit "refuses to overwrite without --force" nonzero "$create" "$db" --orders "$orders"
if [[ "$(cksum <"$db")" == "$sum_before" ]]; then
    pass "refused file is left alone"
else
    fail "refused file is left alone"
fi
expect_exit "--force replaces an existing file" 0 \
    "$create" "$tmp/b.fdb" --orders "$orders" --anchor "$anchor" --force
fb="$(value "$tmp/b.fdb" "$fingerprint")" || true
if [[ "$fa" == "$fb" ]]; then
    pass "replaced file has the same data again"
else
    fail "replaced file has the same data again" "$fa"$'\n'"$fb"
fi

mkdir "$tmp/bad"
expect_exit "no arguments" nonzero "$create"
expect_exit "--orders not a number" nonzero "$create" "$tmp/bad/x.fdb" --orders abc
expect_exit "--orders too small" nonzero "$create" "$tmp/bad/x.fdb" --orders 10
expect_exit "--orders without value" nonzero "$create" "$tmp/bad/x.fdb" --orders
expect_exit "--anchor not a date" nonzero "$create" "$tmp/bad/x.fdb" --anchor 2025-02-30
expect_exit "unknown option" nonzero "$create" "$tmp/bad/x.fdb" --bogus
expect_exit "two output files" nonzero "$create" "$tmp/bad/x.fdb" "$tmp/bad/y.fdb"
expect_exit "missing output directory" nonzero "$create" "$tmp/nowhere/x.fdb"
if [[ -z "$(ls -A "$tmp/bad")" ]]; then
    pass "bad arguments create no file"
else
    fail "bad arguments create no file" "$(ls "$tmp/bad")"
fi

echo "$passed passed, $failed failed"
((failed == 0))
