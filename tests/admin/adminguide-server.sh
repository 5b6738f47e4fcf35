#!/usr/bin/env bash
# The server side of docs/ADMIN.md on the throwaway PostgreSQL server of
# scripts/test, run by the administrator's-guide test as the guide says:
# the guide's own SQL blocks (```sql, in the order they appear) as the
# server's superuser.
#
#   adminguide-server.sh setup   <ADMIN.md> <odbc.ini to write>
#   adminguide-server.sh cleanup <ADMIN.md>
#
# setup runs the first SQL block (roles and database) in the database
# "postgres" and the second (the daily login's rights) in the guide's
# region database, then writes an odbc.ini with the system's data sources
# and the guide's data source for that database, pointed at this server.
# cleanup drops that database and the guide's roles again. Needs the
# variables of scripts/test's server (PV_PG_SOCKET_DIR, PV_PG_PORT, ODBCINI).
set -euo pipefail
action="$1"
guide="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
source "$root/scripts/lib"
: "${PV_PG_SOCKET_DIR:?no PostgreSQL test server (run through scripts/test)}"
PV_PG_TMP="$PV_PG_SOCKET_DIR"
PV_PG_BIN="$(pv_pg_find_bin)"

# The n-th ```sql block of the guide.
block() {
    awk -v want="$1" '/^[[:space:]]*```sql[[:space:]]*$/ { n++; inside = (n == want); next }
                      /^[[:space:]]*```/ { inside = 0; next }
                      inside { sub(/^[[:space:]]+/, ""); print }' "$guide"
}
# The guide's names: the database of CREATE DATABASE and the roles of CREATE ROLE.
database="$(block 1 | sed -n 's/^CREATE DATABASE \([a-z0-9_]*\).*/\1/p')"
roles="$(block 1 | sed -n 's/^CREATE ROLE \([a-z0-9_]*\).*/\1/p')"
[ -n "$database" ] && [ -n "$roles" ] || pv_die "no CREATE DATABASE or CREATE ROLE in the first SQL block of $guide"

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
    block 1 | pv_pg_psql -d postgres
    block 2 | pv_pg_psql -d "$database"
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
*)
    pv_die "unknown action $action"
    ;;
esac
