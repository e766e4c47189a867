#!/usr/bin/env bash
# Creates the Orbenza demo database used by DataSnap development and tests.
#
#   create-demo-db.sh OUT.fdb [--orders N] [--anchor YYYY-MM-DD] [--force]
#
# Runs Firebird embedded (isql-fb / gfix on a plain file path), so no server is
# needed. See db/README.md.
set -euo pipefail

readonly MIN_ORDERS=200
readonly MAX_ORDERS=20000000
prog="${0##*/}"

usage() {
    cat <<EOF
usage: $prog OUT.fdb [--orders N] [--anchor YYYY-MM-DD] [--force]

  --orders N     number of orders, ${MIN_ORDERS}..${MAX_ORDERS} (default 500);
                 customers = max(60, N / 20)
  --anchor DATE  date the due dates are spread around (default: today)
  --force        replace OUT.fdb if it exists
EOF
}

die() {
    echo "$prog: $*" >&2
    exit 2
}

out=""
orders=500
anchor=""
force=0
while (($# > 0)); do
    case "$1" in
        --orders)
            (($# >= 2)) || die "--orders needs a value"
            orders="$2"
            shift 2
            ;;
        --orders=*) orders="${1#*=}"; shift ;;
        --anchor)
            (($# >= 2)) || die "--anchor needs a value"
            anchor="$2"
            shift 2
            ;;
        --anchor=*) anchor="${1#*=}"; shift ;;
        --force) force=1; shift ;;
        -h | --help) usage; exit 0 ;;
        -*) usage >&2; die "unknown option: $1" ;;
        *)
            [[ -z "$out" ]] || die "more than one output file given: $out, $1"
            out="$1"
            shift
            ;;
    esac
done

[[ -n "$out" ]] || { usage >&2; die "no output file given"; }
[[ "$orders" =~ ^[0-9]{1,9}$ ]] || die "--orders must be a number: $orders"
orders=$((10#$orders))
((orders >= MIN_ORDERS && orders <= MAX_ORDERS)) ||
    die "--orders must be between $MIN_ORDERS and $MAX_ORDERS: $orders"
if [[ -n "$anchor" ]]; then
    if ! [[ "$anchor" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] ||
        [[ "$(date -d "$anchor" +%F 2>/dev/null)" != "$anchor" ]]; then
        die "--anchor must be a valid date YYYY-MM-DD: $anchor"
    fi
fi

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for f in schema.sql generate-data.sql; do
    [[ -r "$here/$f" ]] || die "missing $here/$f"
done
for tool in isql-fb gfix; do
    command -v "$tool" >/dev/null || die "$tool not found (install firebird3.0-utils)"
done

outdir="$(dirname "$out")"
[[ -d "$outdir" ]] || die "directory does not exist: $outdir"
out="$(cd "$outdir" && pwd)/$(basename "$out")"
if [[ -e "$out" ]]; then
    ((force)) || die "$out already exists (use --force to replace it)"
    rm -f -- "$out"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/demo-db.XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
# Embedded Firebird keeps its lock files in /tmp/firebird, which only root and
# the firebird group may use. Anyone else gets a private lock directory; that
# is safe because nobody else can have the new file open yet.
if ((EUID != 0)) && [[ -z "${FIREBIRD_LOCK:-}" ]]; then
    export FIREBIRD_LOCK="$work/lock"
    mkdir "$work/lock"
fi

# SQL string literal: doubled single quotes.
sql_quote() { printf "'%s'" "${1//\'/\'\'}"; }

fail() {
    echo "$prog: $1 failed on $out:" >&2
    cat "$2" >&2
    rm -f -- "$out"
    exit 1
}

# Runs one isql script; any SQL error fails the whole script. isql's exit
# status alone is not trusted, so its output is scanned as well.
run_isql() {
    local log="$work/isql.log"
    if ! isql-fb -q -bail -i "$1" >"$log" 2>&1 ||
        grep -q -e 'Statement failed' -e 'Use CONNECT or CREATE DATABASE' "$log"; then
        fail "isql" "$log"
    fi
}

run_gfix() {
    gfix -user SYSDBA "$@" "$out" >"$work/gfix.log" 2>&1 || fail "gfix $*" "$work/gfix.log"
}

start="$(date +%s.%N)"
db="$(sql_quote "$out")"

# SET NAMES UTF8 everywhere: the SQL files are UTF-8, the database stores
# WIN1252, and Firebird transliterates between the two.
cat >"$work/create.sql" <<EOF
SET NAMES UTF8;
SET SQL DIALECT 3;
CREATE DATABASE $db USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET WIN1252;
EOF
run_isql "$work/create.sql"
# Forced writes make the DDL and the bulk load several times slower; they are
# switched back on at the end so the file behaves like any other database.
run_gfix -write async

echo "creating schema in $out ..."
cat >"$work/schema.sql" <<EOF
SET NAMES UTF8;
CONNECT $db USER 'SYSDBA';
INPUT $(sql_quote "$here/schema.sql");
EOF
run_isql "$work/schema.sql"

echo "generating $orders orders${anchor:+ around $anchor} ..."
if [[ -n "$anchor" ]]; then anchor_sql="$(sql_quote "$anchor")"; else anchor_sql="NULL"; fi
cat >"$work/generate.sql" <<EOF
SET NAMES UTF8;
CONNECT $db USER 'SYSDBA';
SELECT RDB\$SET_CONTEXT('USER_SESSION', 'DEMO_ORDERS', $orders),
       RDB\$SET_CONTEXT('USER_SESSION', 'DEMO_ANCHOR', $anchor_sql)
  FROM RDB\$DATABASE;
INPUT $(sql_quote "$here/generate-data.sql");
SET HEADING OFF;
SELECT 'COUNTS',
       (SELECT COUNT(*) FROM PEDIDOS),
       (SELECT COUNT(*) FROM CLIENTES),
       (SELECT COUNT(*) FROM CLIENTES_DADOS),
       (SELECT COUNT(*) FROM FUNCIONARIOS)
  FROM RDB\$DATABASE;
EOF
run_isql "$work/generate.sql"
run_gfix -write sync

counts="$(awk '$1 == "COUNTS" { print $2, $3, $4, $5 }' "$work/isql.log")"
read -r n_orders n_customers n_contacts n_employees <<<"$counts" ||
    fail "reading the row counts" "$work/isql.log"

# Group read/write so a Firebird server running as "firebird" can open it.
chmod 0660 "$out"
if ((EUID == 0)) && getent passwd firebird >/dev/null; then
    chown firebird:firebird "$out"
fi

seconds="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')"
size_mb="$(awk -v s="$(stat -c %s "$out")" 'BEGIN { printf "%.1f", s / 1048576 }')"
echo "$out: $n_orders orders, $n_customers customers ($n_contacts with contact data)," \
    "$n_employees employees, ${size_mb} MB, ${seconds} s"
