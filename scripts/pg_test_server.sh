#!/usr/bin/env bash
# A PostgreSQL server of its own for the tests, in a temporary folder, on a local
# socket and 127.0.0.1 only, as an unprivileged user.
#   pg_test_server.sh start DIR   prints the URL the tests reach it by
#   pg_test_server.sh stop DIR
#   pg_test_server.sh restart DIR (the tests stop and start it under a running station)
set -euo pipefail
cmd=$1
dir=$2
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "pg_test_server: no PostgreSQL server installed" >&2; exit 1; }
as=()
if [ "$(id -u)" -eq 0 ]; then
  as=(runuser -u postgres --)
fi
port_file="$dir/port"
case "$cmd" in
start)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir"
  "${as[@]}" "$bin/initdb" -D "$dir/data" -A trust -U tqv --no-sync >"$dir/initdb.log" 2>&1
  port=$(( 20000 + RANDOM % 20000 ))
  echo "$port" | "${as[@]}" tee "$port_file" >/dev/null
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
  "${as[@]}" "$bin/createdb" -h "$dir" -p "$port" -U tqv records
  echo "postgresql://tqv@127.0.0.1:$port/records"
  ;;
stop)
  [ -d "$dir/data" ] && "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null || true
  ;;
pause)
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null
  ;;
resume)
  port=$(cat "$port_file")
  "${as[@]}" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null
  ;;
*)
  echo "usage: pg_test_server.sh start|stop|pause|resume DIR" >&2
  exit 2
  ;;
esac
