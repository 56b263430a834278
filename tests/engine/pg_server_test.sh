#!/usr/bin/env bash
# The private test server of scripts/pg-server.sh as the test command uses
# it: started in a fresh folder it answers at the URI it printed, listens
# on the loopback address only with its socket inside the folder, and
# stop ends the server and removes the folder.
#   pg_server_test.sh path/to/pg-server.sh
set -euo pipefail
script=$1
first=$(mktemp -d)
trap 'bash "$script" stop "$first"' EXIT

fail() {
  echo "pg_server_test: $*" >&2
  exit 1
}

uri=$(bash "$script" start "$first")
[[ $uri =~ ^postgresql://tarnwick:[0-9a-f]+@127\.0\.0\.1:([0-9]+)/postgres$ ]] || fail "unexpected URI: $uri"
port=${BASH_REMATCH[1]}
settings=$(psql "$uri" -Atc "SELECT current_setting('listen_addresses') || ' ' || current_setting('unix_socket_directories') || ' ' || current_setting('fsync')")
[ "$settings" = "127.0.0.1 $(cd "$first" && pwd) off" ] || fail "settings: $settings"
# The password is needed over TCP.
if psql "postgresql://tarnwick@127.0.0.1:$port/postgres" -w -Atc 'SELECT 1' >/dev/null 2>&1; then
  fail "a connection without the password was let in"
fi
pid=$(head -n 1 "$first/data/postmaster.pid")
kill -0 "$pid" || fail "no server process $pid"

bash "$script" stop "$first"
[ ! -e "$first" ] || fail "stop left $first"
for _ in $(seq 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
! kill -0 "$pid" 2>/dev/null || fail "the server process $pid is still running"
echo "pg_server_test: passed"
