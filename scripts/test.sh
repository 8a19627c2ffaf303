#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch and runs the whole
# test suite with CTest (headless), then runs it again under the sanitizers and
# fuzzes the parsers for a short while. Each build is a preset of
# CMakePresets.json, in build-test-<preset>/:
#   plain     - gcc build with Qt 5 (preset plain): the shell test configured
#               as where pseudo-terminals are missing, then every test
#   package   - the Debian package of the plain build (the release preset when
#               plain is not run): installed with apt-get, its console started
#               under Xvfb from a fresh home folder, then removed again
#   qt6       - gcc build with Qt 6 (preset qt6), every test
#   sanitize  - clang build with AddressSanitizer, UndefinedBehaviorSanitizer
#               and LeakSanitizer (preset asan), every test; the same build
#               holds the libFuzzer targets
#   fuzz      - each fuzz target over its seed corpus for QC_FUZZ_SECONDS (30)
#   thread    - ThreadSanitizer build (preset tsan), the tests that run the
#               receiver thread or a writer thread
#   windows   - cross build for Windows (preset windows) with the Qt for
#               Windows of scripts/windows-toolchain.sh, every test under Wine,
#               then the installer and the .zip: installed silently under
#               Wine, the installed console shows its window, the installed
#               quorvex-cli.exe runs, a silent uninstall leaves nothing
# QC_TEST_STAGES picks stages (default: all, in the order above); extra CMake
# options for the plain build go in QC_CMAKE_ARGS. The last line names the
# stages that ran and those that were skipped; a stage named in
# QC_REQUIRED_STAGES that would be skipped fails the run instead (.ci/run
# requires windows when the packed Qt for Windows is beside the checkout).
set -euo pipefail
source "$(dirname "$0")/common.sh"

qc_install_packages "${QC_PACKAGES[@]}"

stages="${QC_TEST_STAGES:-plain package qt6 sanitize fuzz thread windows}"
build_root="${QC_BUILD_DIR:-$QC_ROOT/build-test}"
suppressions="$QC_ROOT/tests/sanitizers"
export QT_QPA_PLATFORM=offscreen

run_ctest() {
    (cd "$1" && shift && ctest --output-on-failure --no-tests=error --parallel "${QC_JOBS:-2}" "$@")
}

stage() { [[ " $stages " == *" $1 "* ]]; }

# How long each stage took, and which ran and which were skipped, for the
# summary at the end.
timings=()
ran=()
skipped=()
stage_started=$SECONDS
stage_done() {
    timings+=("$1 $((SECONDS - stage_started)) s")
    ran+=("$1")
    stage_started=$SECONDS
}
# stage_skipped NAME REASON
stage_skipped() {
    if [[ " ${QC_REQUIRED_STAGES:-} " == *" $1 "* ]]; then
        echo "== FAILED: the $1 stage is required but would be skipped: $2" >&2
        exit 1
    fi
    timings+=("$1 skipped ($2)")
    skipped+=("$1 ($2)")
    stage_started=$SECONDS
}

# fresh_build PRESET DIR [cmake options...]: configures DIR from scratch.
fresh_build() {
    rm -rf "$2"
    qc_configure "$@"
}

# check_package BUILD_DIR: makes the .deb, installs it with its dependencies,
# starts the installed console under Xvfb with an empty home folder until its
# window shows the default title, checks that the sample model map was copied
# into the user's configuration folder, and removes the package again.
check_package() {
    local build_dir="$1" title="Quorvex_Config_V2.0"
    qc_install_packages xvfb xauth xdotool desktop-file-utils
    rm -f "$build_dir"/quorvex-config_*.deb
    (cd "$build_dir" && cpack -G DEB)
    local deb
    deb="$(ls "$build_dir"/quorvex-config_*.deb)"
    dpkg-deb --field "$deb" Depends
    qc_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        -o DPkg::Lock::Timeout=300 "$deb"
    trap 'qc_as_root dpkg -r quorvex-config >/dev/null' EXIT

    desktop-file-validate /usr/share/applications/quorvex-config.desktop
    local home
    home="$(mktemp -d)"
    # The console finds no start-up files in its working folder (the empty
    # home), so it uses and fills ~/.config/quorvex-config/.
    # shellcheck disable=SC2016 # the inner shell expands its own variables
    (cd "$home" && env -u XDG_CONFIG_HOME -u XDG_DATA_HOME HOME="$home" QT_QPA_PLATFORM=xcb \
        timeout 60 xvfb-run -a bash -c '
            quorvex-config & console=$!
            for _ in $(seq 100); do
                if xdotool search --name "^$1\$" >/dev/null; then
                    kill "$console"; wait "$console" || true; exit 0
                fi
                kill -0 "$console" 2>/dev/null || { echo "the console ended before showing its window" >&2; exit 1; }
                sleep 0.2
            done
            echo "no window titled $1 within 20 s" >&2; kill "$console"; exit 1' _ "$title")
    cmp "$home/.config/quorvex-config/ModelMap.ini" /usr/share/quorvex-config/ModelMap.sample.ini
    rm -rf "$home"
    qc_as_root dpkg -r quorvex-config >/dev/null
    trap - EXIT
    echo "== installed console showed \"$title\" and copied the sample model map"
}

plain_dir="$build_root-plain"
if stage plain; then
    # First configured as on a system without pseudo-terminals (Windows),
    # then again with them, in one folder so the libraries are built once.
    echo "== the shell test as where pseudo-terminals are missing (Qt 5)"
    # shellcheck disable=SC2086 # QC_CMAKE_ARGS holds several options
    fresh_build plain "$plain_dir" -DQC_OPENPTY_IN_LIBC=OFF -DQC_OPENPTY_IN_LIBUTIL=OFF ${QC_CMAKE_ARGS:-}
    qc_build "$plain_dir" tst_shell
    run_ctest "$plain_dir" -R '^tst_shell$'

    echo "== plain build and tests (Qt 5)"
    qc_configure plain "$plain_dir" -UQC_OPENPTY_IN_LIBC -UQC_OPENPTY_IN_LIBUTIL
    qc_build "$plain_dir"
    run_ctest "$plain_dir"
    stage_done plain
fi

if stage package; then
    echo "== Debian package"
    package_dir="$plain_dir"
    if ! stage plain; then
        package_dir="$build_root-release"
        fresh_build release "$package_dir"
        qc_build "$package_dir"
    fi
    check_package "$package_dir"
    stage_done package
fi

if stage qt6; then
    echo "== Qt 6 build and tests"
    # Debian's Qt 6 Charts needs the OpenGL module without depending on it.
    qc_install_packages qt6-base-dev qt6-serialport-dev qt6-charts-dev libqt6opengl6-dev libqt6sql6-sqlite \
        qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
    qt6_dir="$build_root-qt6"
    fresh_build qt6 "$qt6_dir"
    qc_build "$qt6_dir"
    run_ctest "$qt6_dir"
    stage_done qt6
fi

sanitize_dir="$build_root-asan"
fuzzers=(fuzz_cutter_serial fuzz_cutter_udp fuzz_dispatcher fuzz_params_files fuzz_capture_replay fuzz_session)
if stage sanitize || stage fuzz; then
    echo "== clang build with address, undefined-behaviour and leak sanitizers"
    fresh_build asan "$sanitize_dir"
    if stage sanitize; then
        qc_build "$sanitize_dir"
    else
        qc_build "$sanitize_dir" "${fuzzers[@]}"
    fi
fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS="suppressions=$suppressions/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
if stage sanitize; then
    echo "== tests under address, undefined-behaviour and leak sanitizers"
    run_ctest "$sanitize_dir"
    stage_done sanitize
fi
if stage fuzz; then
    for fuzzer in "${fuzzers[@]}"; do
        echo "== fuzzing $fuzzer"
        "$QC_ROOT/fuzz/run.sh" "$sanitize_dir/fuzz/$fuzzer" "${QC_FUZZ_SECONDS:-30}"
    done
    stage_done fuzz
fi
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

if stage thread; then
    echo "== tests of the receiver, writer and stream decoder threads under ThreadSanitizer"
    thread_dir="$build_root-tsan"
    fresh_build tsan "$thread_dir"
    thread_tests=(tst_dataproc tst_linkcontrol tst_linkendtoend tst_faults tst_capture tst_telemetryrecorder tst_preview)
    qc_build "$thread_dir" "${thread_tests[@]}" gimbal-sim
    TSAN_OPTIONS="suppressions=$suppressions/tsan.supp:halt_on_error=1" \
        run_ctest "$thread_dir" -R "^($(IFS='|'; echo "${thread_tests[*]}"))\$"
    stage_done thread
fi
if stage windows; then
    echo "== Windows: cross build, tests under Wine, installer"
    # Building Qt for Windows takes about 45 minutes on two cores, more than
    # a whole run has left: unless the stage is asked for by name, it runs
    # only with a toolchain built or packed before.
    if [[ " ${QC_TEST_STAGES:-} " == *" windows "* ]] || "$QC_ROOT/scripts/windows-stage.sh" --toolchain-at-hand; then
        # The preview's test under Wine plays the camera of the plain stage's
        # simulator, where it was built with one.
        camera_sim="$plain_dir/tools/gimbal-sim/gimbal-sim"
        if stage plain && [ -x "$camera_sim" ] && "$camera_sim" --help | grep -q -- '--camera-port'; then
            QC_CAMERA_SIM="$camera_sim" "$QC_ROOT/scripts/windows-stage.sh" "$build_root-windows"
        else
            "$QC_ROOT/scripts/windows-stage.sh" "$build_root-windows"
        fi
        stage_done windows
        if [ -s "$build_root-windows/toolchain-differences.txt" ]; then
            timings+=("windows warning: its Qt for Windows differs from what scripts/windows-toolchain.sh builds now:")
            while IFS= read -r difference; do timings+=("  $difference"); done <"$build_root-windows/toolchain-differences.txt"
        fi
    else
        echo "   skipped: no Qt for Windows in $(qc_windows_qt_prefix) or $(qc_windows_qt_archive);" \
             "build it once with scripts/windows-toolchain.sh, or run QC_TEST_STAGES=windows ./scripts/test.sh"
        stage_skipped windows "no Qt for Windows at hand"
    fi
fi
printf '   %s\n' "${timings[@]}"
ran_text="${ran[*]}"
skipped_text="none"
if [ ${#skipped[@]} -gt 0 ]; then
    skipped_text="$(printf '%s, ' "${skipped[@]}")"
    skipped_text="${skipped_text%, }"
fi
echo "== passed: ${ran_text:-no stage}; skipped: $skipped_text"
