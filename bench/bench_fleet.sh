#!/usr/bin/env bash
# bench_fleet.sh BUILD_DIR [COUNT...]: for each COUNT (default 50 and 500)
# starts COUNT simulated controllers in one gimbal-sim process on loopback
# UDP, named by --peer, and times quorvex-cli's fleet dump of all of them and
# a fleet load of one reference file (with --keep-address) into all of them,
# with the console's peak memory; then, for the first COUNT, one controller's
# dump and load as a script loop without fleet would do them.
set -euo pipefail
build="$(realpath "${1:?usage: bench_fleet.sh BUILD_DIR [COUNT...]}")"
shift
counts=("$@")
[ $# -eq 0 ] && counts=(50 500)
cli="$build/tools/cli/quorvex-cli"
sim="$build/tools/gimbal-sim/gimbal-sim"
work="$(mktemp -d)"
# The simulators' stores on a RAM file system where there is one: 500 stores
# each synced to disk hold up the one simulator process (and so all its
# controllers) long enough for the console to count many of them lost.
stores="$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)"
trap 'kill $(jobs -p) 2>/dev/null; wait 2>/dev/null; rm -rf "$work" "$stores"' EXIT
# The loads are journaled as any are, in a journal of the run's own.
export QC_JOURNAL="$work/journal.db"

# Runs the command with its output in $work/out and $work/err; prints the
# seconds it took and the console's peak resident memory in KiB.
measure() {
    local start=$EPOCHREALTIME
    /usr/bin/time -f %M -o "$work/rss" "$@" > "$work/out" 2> "$work/err" || true
    echo "$(echo "$EPOCHREALTIME - $start" | bc) $(tail -1 "$work/rss")"
    cat "$work/err" >&2
}

declare -A rss
for count in "${counts[@]}"; do
    port=$((20000 + RANDOM % 10000))
    first=$((port + 1))
    "$sim" --count "$count" --port "$first" --console-port "$port" --store "$stores/store$count" > "$work/sim$count.log" 2>&1 &
    simPid=$!
    until [ "$(grep -c '^udp: ' "$work/sim$count.log")" -ge "$count" ]; do
        kill -0 $simPid 2>/dev/null || { cat "$work/sim$count.log" >&2; exit 1; }
        sleep 0.1
    done
    peers=()
    for p in $(grep -o '^udp: [0-9]*' "$work/sim$count.log" | cut -d' ' -f2); do
        peers+=(--peer "127.0.0.1:$p")
    done

    read -r dump dumpRss < <(cd "$work" && measure "$cli" --udp="$port" "${peers[@]}" fleet dump "backups$count")
    saved=$(grep -c $'\tsaved ' "$work/out" || true)
    reference="$work/reference.ini"
    cp "$work/backups$count/$(ls "$work/backups$count" | head -1)" "$reference"
    sed -i "s/^gnss_offset_x=.*/gnss_offset_x=-$count/" "$reference"
    read -r load loadRss < <(cd "$work" && measure "$cli" --udp="$port" "${peers[@]}" --keep-address fleet load "$reference")
    verified=$(grep -c $'\tverified$' "$work/out" || true)
    echo "$count controllers: fleet dump ${dump} s (saved: $saved), peak memory $((dumpRss / 1024)) MiB"
    echo "$count controllers: fleet load ${load} s (stored and verified: $verified), peak memory $((loadRss / 1024)) MiB"
    rss[$count]=$loadRss
    if [ "$count" = "${counts[0]}" ]; then
        read -r one _ < <(cd "$work" && measure "$cli" --udp="$port" "${peers[0]}" "${peers[1]}" dump "$work/one.ini")
        sed -i 's/^gnss_offset_x=.*/gnss_offset_x=-7/' "$work/one.ini"
        read -r oneLoad _ < <(cd "$work" && measure "$cli" --udp="$port" "${peers[0]}" "${peers[1]}" load "$work/one.ini")
        echo "one controller after another (dump + load of one, times $count): $(echo "($one + $oneLoad) * $count" | bc) s"
    fi
    kill $simPid
    wait $simPid 2>/dev/null || true
done
if [ "${#counts[@]}" -ge 2 ]; then
    low=${counts[0]}
    high=${counts[-1]}
    echo "console memory per controller (fleet load, $low to $high): $(( (rss[$high] - rss[$low]) / (high - low) )) KiB"
fi
