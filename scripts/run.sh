#!/usr/bin/env bash
# Installs what is missing, builds the console and starts it together with the
# simulated controller, on UDP (127.0.0.1) or on a serial line. The simulator
# stops when the console closes.
#
#   ./scripts/run.sh              console + simulator on UDP, with its camera: Stream1's
#                                 context menu (or Ctrl+Shift+P in it) previews it
#   ./scripts/run.sh --serial     console + simulator on a pseudo-terminal, which the
#                                 console opens at start (or QC_SIM_ARGS=--serial)
#   ./scripts/run.sh --no-sim     console only, for a real device (or QC_NO_SIM=1)
#
# QC_SIM_ARGS passes options to the simulator, e.g. QC_SIM_ARGS="--model 2 --loss 0.1".
# The console runs in build/run/, where its setting.ini and ModelMap.ini live; on
# serial the simulator keeps build/run/gimbal-serial pointing at its pseudo-terminal.
set -euo pipefail
source "$(dirname "$0")/common.sh"

usage="usage: $0 [--serial | --no-sim]"
with_sim=1
serial=0
[ "${QC_NO_SIM:-0}" = 1 ] && with_sim=0
case " ${QC_SIM_ARGS:-} " in *" --serial "*) serial=1 ;; esac
for argument in "$@"; do
    case "$argument" in
    --no-sim) with_sim=0 ;;
    --serial) serial=1 ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done
if [ "$with_sim" = 0 ] && [ "$serial" = 1 ]; then
    echo "error: --serial is the simulator's serial line; for a device run build/quorvex-config --serial PORT" >&2
    exit 2
fi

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

console_args=()
if [ "$with_sim" = 1 ]; then
    sim_args=(--udp --console-host 127.0.0.1 --camera)
    serial_link="$run_dir/gimbal-serial"
    if [ "$serial" = 1 ]; then
        sim_args=(--serial --serial-link "$serial_link" --camera)
        # One left by a simulator that was killed may point at another program's terminal.
        [ -L "$serial_link" ] && rm -f "$serial_link"
    fi
    # shellcheck disable=SC2086 # QC_SIM_ARGS holds several options
    "$build_dir/tools/gimbal-sim/gimbal-sim" "${sim_args[@]}" --store "$run_dir/gimbal-sim.params" ${QC_SIM_ARGS:-} &
    sim_pid=$!
    trap 'kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null || true' EXIT
    if [ "$serial" = 1 ]; then
        # The console opens the line at start: it must be there first.
        for _ in $(seq 100); do
            [ -e "$serial_link" ] || ! kill -0 "$sim_pid" 2>/dev/null && break
            sleep 0.1
        done
        if [ ! -e "$serial_link" ]; then
            echo "error: the simulator made no pseudo-terminal at $serial_link" >&2
            exit 1
        fi
        console_args=(--serial "$serial_link")
        echo "== simulated controller on the pseudo-terminal $serial_link, which the console opens"
    else
        echo "== simulated controller running; in the console keep \"UDP\" selected and click \"打开调试\" / \"Open Debug\""
    fi
fi

"$build_dir/quorvex-config" "${console_args[@]}"
