#!/usr/bin/env bash
# bench_fleet.sh BUILD_DIR [COUNT]: starts COUNT (50) simulated controllers on
# loopback UDP, then times quorvex-cli's fleet dump of all of them and a fleet
# load of one reference file (with --keep-address) into all of them, and the
# same done one controller after another as a script would without fleet.
set -euo pipefail
build="$(realpath "${1:?usage: bench_fleet.sh BUILD_DIR [COUNT]}")"
count="${2:-50}"
cli="$build/tools/cli/quorvex-cli"
sim="$build/tools/gimbal-sim/gimbal-sim"
work="$(mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
port=$((20000 + RANDOM % 20000))

peers=()
for i in $(seq "$count"); do
    "$sim" --console-port "$port" --store "$work/store$i" > "$work/sim$i.log" 2>&1 &
done
for i in $(seq "$count"); do
    until grep -q "udp: " "$work/sim$i.log"; do sleep 0.05; done
    peers+=(--peer "127.0.0.1:$(grep -o 'udp: [0-9]*' "$work/sim$i.log" | cut -d' ' -f2)")
done

seconds() { local start=$EPOCHREALTIME; "$@" > "$work/out" 2> "$work/err" || true; echo "$EPOCHREALTIME - $start" | bc; cat "$work/err" >&2; }

dump=$(cd "$work" && seconds "$cli" --udp="$port" "${peers[@]}" fleet dump backups)
reference="$work/backups/$(ls "$work/backups" | head -1)"
sed -i 's/^gnss_offset_x=.*/gnss_offset_x=-42/' "$reference"
load=$(cd "$work" && seconds "$cli" --udp="$port" "${peers[@]}" --keep-address fleet load "$reference")
verified=$(grep -c $'\tverified$' "$work/out" || true)
one=$(cd "$work" && seconds "$cli" --udp="$port" "${peers[0]}" "${peers[1]}" dump "$work/one.ini")
sed -i 's/^gnss_offset_x=.*/gnss_offset_x=-43/' "$work/one.ini"
oneLoad=$(cd "$work" && seconds "$cli" --udp="$port" "${peers[0]}" "${peers[1]}" load "$work/one.ini")
echo "fleet dump of $count controllers: ${dump} s"
echo "fleet load of $count controllers (stored and verified: $verified): ${load} s"
echo "one controller after another (dump + load of one, times $count): $(echo "($one + $oneLoad) * $count" | bc) s"
