#!/usr/bin/env bash
# A private PostgreSQL server for the tests, in a folder of its own:
#
#   scripts/pg-server.sh start DIR   makes a new cluster in DIR, starts it and
#                                    prints its connection URI
#   scripts/pg-server.sh primary DIR the same, as a primary whose commits wait
#                                    for a standby (synchronous replication)
#   scripts/pg-server.sh standby PRIMARY DIR
#                                    makes a streaming standby of the server in
#                                    PRIMARY in DIR, starts it and prints its URI
#   scripts/pg-server.sh promote DIR makes the standby in DIR a primary
#   scripts/pg-server.sh stop DIR    stops it and removes DIR
#   scripts/pg-server.sh crash DIR   stops it at once, as a crash would, and
#                                    removes DIR
#
# It listens on 127.0.0.1 only, on a free port, with its socket inside DIR,
# and trades durability for speed (no fsync): it lives for one test run.
# Run as root, the server runs as the system user `postgres` (the server
# refuses root); otherwise as the current user. Any other server on the
# machine is left alone.
set -euo pipefail

usage() {
  echo "usage: $0 start|stop DIR" >&2
  exit 2
}
[ $# -ge 2 ] || usage
action=$1
dir=${!#}
primary_dir=
if [ "$action" = standby ]; then
  [ $# -eq 3 ] || usage
  primary_dir=$(cd "$2" && pwd)
fi

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
if [ -z "$bindir" ] && command -v pg_config >/dev/null; then bindir=$(pg_config --bindir); fi
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "pg-server: no PostgreSQL server programs found (install the postgresql package)" >&2
  exit 1
fi

# Runs a server program as the user that owns the cluster.
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Starts the cluster in $dir/data on a free port, with extra settings "$@";
# the port goes to $dir/port.
run_cluster() {
  local port tries=0
  while :; do
    port=$(free_port)
    # A port taken between the probe and the start is tried again.
    if as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 -s start -o "\
      -c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories='$dir' \
      -c fsync=off -c full_page_writes=off \
      -c max_connections=120 -c shared_buffers=64MB $*" >/dev/null 2>&1; then
      break
    fi
    tries=$((tries + 1))
    if [ $tries -ge 3 ]; then
      echo "pg-server: the server did not start" >&2
      cat "$dir/server.log" >&2 || true
      exit 1
    fi
  done
  echo "$port" >"$dir/port"
}

start() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  if [ -e "$dir/data" ]; then
    echo "pg-server: $dir already holds a cluster" >&2
    exit 1
  fi
  if [ "$(id -u)" -eq 0 ]; then
    getent passwd postgres >/dev/null || { echo "pg-server: no system user postgres" >&2; exit 1; }
    chown postgres: "$dir"
  fi
  local password user=tarnwick
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  (umask 077 && printf '%s\n' "$password" >"$dir/password")
  [ "$(id -u)" -ne 0 ] || chown postgres: "$dir/password"
  # Passwords over TCP (the tests check refusals), trust on the private
  # socket only.
  as_owner "$bindir/initdb" -D "$dir/data" -U "$user" --pwfile="$dir/password" -E UTF8 --locale=C.UTF-8 \
    --auth-host=scram-sha-256 --auth-local=trust --no-sync >"$dir/initdb.log" 2>&1 || {
    cat "$dir/initdb.log" >&2
    exit 1
  }
  rm -f "$dir/password"
  if [ "$action" = primary ]; then
    # Every commit waits until a standby has it: a failover loses none.
    run_cluster "-c synchronous_commit=on -c synchronous_standby_names='*'"
  else
    run_cluster "-c synchronous_commit=off"
  fi
  local uri="postgresql://$user:$password@127.0.0.1:$(cat "$dir/port")/postgres"
  (umask 077 && echo "$uri" >"$dir/uri")
  echo "$uri"
}

standby() {
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  [ "$(id -u)" -ne 0 ] || chown postgres: "$dir"
  # A copy of the primary that follows it (-R writes how to reach it).
  as_owner "$bindir/pg_basebackup" -h "$primary_dir" -p "$(cat "$primary_dir/port")" -U tarnwick \
    -D "$dir/data" -R -X stream --no-sync >"$dir/basebackup.log" 2>&1 || {
    cat "$dir/basebackup.log" >&2
    exit 1
  }
  rm -f "$dir/data/postmaster.pid"
  run_cluster "-c synchronous_commit=on -c hot_standby=on"
  local uri
  uri=$(sed "s/:[0-9]*\/postgres\$/:$(cat "$dir/port")\/postgres/" "$primary_dir/uri")
  (umask 077 && echo "$uri" >"$dir/uri")
  echo "$uri"
}

promote() {
  as_owner "$bindir/pg_ctl" -D "$dir/data" -w -t 30 -s promote >/dev/null
}

crash() {
  [ -d "$dir" ] || return 0
  [ ! -f "$dir/data/postmaster.pid" ] || as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -s stop >/dev/null 2>&1 || true
  rm -rf "$dir"
}

stop() {
  [ -d "$dir" ] || return 0
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w -t 30 -s stop >/dev/null 2>&1 ||
      as_owner "$bindir/pg_ctl" -D "$dir/data" -m immediate -w -s stop >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}

case "$action" in
  start | primary) start ;;
  standby) standby ;;
  promote) promote ;;
  stop) stop ;;
  crash) crash ;;
  *) usage ;;
esac
