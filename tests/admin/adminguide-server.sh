#!/usr/bin/env bash
# The server side of docs/ADMIN.md on the throwaway PostgreSQL server of
# scripts/test, run by the administrator's-guide tests as the guide says:
# the guide's own SQL blocks (```sql) as the server's superuser.
#
#   adminguide-server.sh setup    <ADMIN.md> <odbc.ini to write>
#   adminguide-server.sh cleanup  <ADMIN.md>
#   adminguide-server.sh section  <ADMIN.md> <heading>
#   adminguide-server.sh previous <ADMIN.md>
#
# setup runs the SQL blocks of section 3.2 in order: the first (roles and
# database) in the database "postgres", the others (the daily login's
# rights) in the guide's region database; it checks that the daily login
# may then not create a table, and writes an odbc.ini with the system's
# data sources and the guide's data source for that database, pointed at
# this server. cleanup drops that database and the guide's roles again.
# section runs the SQL blocks of the section whose heading holds
# <heading> in the region database. previous turns the guide's region into
# one the version before the reservation table left: no "Reservasjoner",
# no default privileges for the daily login, the grants given per table
# (section 3.4's block). Needs the variables of scripts/test's server
# (PV_PG_SOCKET_DIR, PV_PG_PORT, ODBCINI).
set -euo pipefail
action="$1"
guide="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib"
: "${PV_PG_SOCKET_DIR:?no PostgreSQL test server (run through scripts/test)}"
PV_PG_TMP="$PV_PG_SOCKET_DIR"
PV_PG_BIN="$(pv_pg_find_bin)"

# The ```sql blocks of the guide's section whose heading ("## ..." or
# "### ...") holds $1, each statement on its line(s) as written.
section() {
    awk -v want="$1" '/^##+ / { h = $0; sub(/^##+ /, "", h); in_section = (index(h, want) > 0); next }
                      in_section && /^[[:space:]]*```sql[[:space:]]*$/ { inside = 1; next }
                      /^[[:space:]]*```/ { inside = 0; next }
                      inside { sub(/^[[:space:]]+/, ""); print }' "$guide"
}
# The guide's section 3.2; its first block makes the roles and the database.
setup_sql="$(section "3.2 ")"
block1="$(printf '%s\n' "$setup_sql" | awk '/^CREATE DATABASE/ { print; exit } { print }')"
rights="$(printf '%s\n' "$setup_sql" | awk 'done { print } /^CREATE DATABASE/ { done = 1 }')"
# The guide's names: the database of CREATE DATABASE and the roles of CREATE ROLE.
database="$(printf '%s\n' "$block1" | sed -n 's/^CREATE DATABASE \([a-z0-9_]*\).*/\1/p')"
roles="$(printf '%s\n' "$block1" | sed -n 's/^CREATE ROLE \([a-z0-9_]*\).*/\1/p')"
[ -n "$database" ] && [ -n "$roles" ] || pv_die "no CREATE DATABASE or CREATE ROLE in section 3.2 of $guide"
# The daily login: the role the rights are granted to.
daily="$(printf '%s\n' "$rights" | sed -n 's/^GRANT CONNECT ON DATABASE [a-z0-9_]* TO \([a-z0-9_]*\).*/\1/p')"
[ -n "$daily" ] || pv_die "no GRANT CONNECT in section 3.2 of $guide"

cleanup() {
    pv_pg_psql -d postgres -c "DROP DATABASE IF EXISTS $database WITH (FORCE)"
    local r
    for r in $roles; do
        pv_pg_psql -d postgres -c "DROP ROLE IF EXISTS $r"
    done
}

case "$action" in
setup)
    cleanup
    printf '%s\n' "$block1" | pv_pg_psql -v ON_ERROR_STOP=1 -d postgres
    printf '%s\n' "$rights" | pv_pg_psql -v ON_ERROR_STOP=1 -d "$database"
    # The daily login may not make tables.
    if printf 'SET ROLE %s;\nCREATE TABLE pv_probe (a integer);\n' "$daily" \
        | pv_pg_psql -v ON_ERROR_STOP=1 -d "$database" >/dev/null 2>&1; then
        pv_die "the daily login $daily may create tables after section 3.2 of $guide"
    fi
    # The guide's data source, as it stands in the guide, on this server.
    out="$3"
    { [ -f "${ODBCINI:-}" ] && cat "$ODBCINI"; echo
      awk '/^[[:space:]]*```ini[[:space:]]*$/ { n++; inside = (n == 1); next }
           /^[[:space:]]*```/ { inside = 0; next }
           inside { sub(/^[[:space:]]+/, ""); print }' "$guide" \
        | sed -e "s/^\(Servername *= *\).*/\1127.0.0.1/" -e "s/^\(Port *= *\).*/\1$PV_PG_PORT/"
    } > "$out"
    grep -q "^\[$database\]" "$out" || pv_die "no data source [$database] in the first ini block of $guide"
    ;;
cleanup)
    cleanup
    ;;
section)
    sql="$(section "$3")"
    [ -n "$sql" ] || pv_die "no SQL in the section \"$3\" of $guide"
    printf '%s\n' "$sql" | pv_pg_psql -v ON_ERROR_STOP=1 -d "$database"
    ;;
previous)
    { echo 'DROP TABLE "Reservasjoner";'
      printf '%s\n' "$rights" | sed -n 's/^ALTER DEFAULT PRIVILEGES \(.*\) GRANT \(.*\) ON \([A-Z]*\) TO \(.*\);$/ALTER DEFAULT PRIVILEGES \1 REVOKE \2 ON \3 FROM \4;/p'
      section "3.4 "
    } | pv_pg_psql -v ON_ERROR_STOP=1 -d "$database"
    ;;
*)
    pv_die "unknown action $action"
    ;;
esac
