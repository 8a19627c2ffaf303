#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it together with the
# simulated controller on UDP (127.0.0.1). The simulator stops when the console
# closes.
#
#   ./scripts/run.sh              console + simulator
#   ./scripts/run.sh --no-sim     console only, for a real device (or QC_NO_SIM=1)
#
# QC_SIM_ARGS passes options to the simulator, e.g. QC_SIM_ARGS="--model 2 --loss 0.1".
# The console runs in build/run/, where its setting.ini and ModelMap.ini live.
set -euo pipefail
source "$(dirname "$0")/common.sh"

with_sim=1
[ "${QC_NO_SIM:-0}" = 1 ] && with_sim=0
for argument in "$@"; do
    case "$argument" in
    --no-sim) with_sim=0 ;;
    *) echo "usage: $0 [--no-sim]" >&2; exit 2 ;;
    esac
done

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}${QT_QPA_PLATFORM:-}" ]; then
    echo "error: no display; start this from a desktop session" >&2
    exit 1
fi

qc_install_packages "${QC_PACKAGES[@]}"

build_dir="${QC_BUILD_DIR:-$QC_ROOT/build}"
qc_configure plain "$build_dir"
qc_build "$build_dir" quorvex-config gimbal-sim

run_dir="$build_dir/run"
mkdir -p "$run_dir"
[ -e "$run_dir/ModelMap.ini" ] || cp "$QC_ROOT/resources/ModelMap.sample.ini" "$run_dir/ModelMap.ini"
cd "$run_dir"

if [ "$with_sim" = 1 ]; then
    # shellcheck disable=SC2086 # QC_SIM_ARGS holds several options
    "$build_dir/tools/gimbal-sim/gimbal-sim" --udp --console-host 127.0.0.1 --store "$run_dir/gimbal-sim.params" \
        ${QC_SIM_ARGS:-} &
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT
    echo "== simulated controller running; in the console keep \"UDP\" selected and click \"打开调试\" / \"Open Debug\""
fi

"$build_dir/quorvex-config"
