#!/bin/sh
# Runs one fuzz binary over its committed seed corpus for a while; builds
# nothing.
#   fuzz/run.sh <fuzz binary> [seconds, default 60] [work directory]
# New inputs go to <work>/corpus, crash inputs to <work>/artifacts; the
# committed corpus is only read. Exits non-zero when the fuzzer finds a fault.
set -eu

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 <fuzz binary> [seconds] [work directory]" >&2
    exit 2
fi
binary=$1
seconds=${2:-60}
name=$(basename "$binary")
seeds=$(cd "$(dirname "$0")" && pwd)/corpus/$name
work=${3:-$(mktemp -d "${TMPDIR:-/tmp}/$name.XXXXXX")}

if [ ! -d "$seeds" ]; then
    echo "$0: no seed corpus for $name at $seeds" >&2
    exit 2
fi
mkdir -p "$work/corpus" "$work/artifacts"
echo "$name: fuzzing for ${seconds}s; new inputs in $work/corpus, crashes in $work/artifacts"
exec "$binary" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus" "$seeds"
