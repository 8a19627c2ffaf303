#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch and runs the whole
# test suite with CTest (headless), then runs it again under the sanitizers and
# fuzzes the parsers for a short while:
#   plain     - gcc build, every test
#   sanitize  - clang build with AddressSanitizer, UndefinedBehaviorSanitizer
#               and LeakSanitizer, every test; the same build holds the
#               libFuzzer targets
#   fuzz      - each fuzz target over its seed corpus for QC_FUZZ_SECONDS (30)
#   thread    - ThreadSanitizer build, the tests that run the receiver thread
# QC_TEST_STAGES picks stages (default: all, in the order above); extra CMake
# options for the plain build go in QC_CMAKE_ARGS.
set -euo pipefail
source "$(dirname "$0")/common.sh"

qc_install_packages "${QC_PACKAGES[@]}"

stages="${QC_TEST_STAGES:-plain sanitize fuzz thread}"
build_root="${QC_BUILD_DIR:-$QC_ROOT/build-test}"
suppressions="$QC_ROOT/tests/sanitizers"
export QT_QPA_PLATFORM=offscreen

run_ctest() {
    (cd "$1" && shift && ctest --output-on-failure --no-tests=error --parallel "${QC_JOBS:-2}" "$@")
}

stage() { [[ " $stages " == *" $1 "* ]]; }

if stage plain; then
    echo "== plain build and tests"
    rm -rf "$build_root"
    # shellcheck disable=SC2086 # QC_CMAKE_ARGS holds several options
    qc_configure "$build_root" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQC_BUILD_TESTS=ON -DQC_BUILD_BENCH=ON \
        ${QC_CMAKE_ARGS:-}
    qc_build "$build_root"
    run_ctest "$build_root"
fi

sanitize_dir="$build_root-asan"
fuzzers=(fuzz_cutter_serial fuzz_cutter_udp fuzz_dispatcher fuzz_params_files)
if stage sanitize || stage fuzz; then
    echo "== clang build with address, undefined-behaviour and leak sanitizers"
    rm -rf "$sanitize_dir"
    qc_configure "$sanitize_dir" -DCMAKE_CXX_COMPILER=clang++-14 -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DQC_SANITIZE=address,undefined -DQC_BUILD_FUZZ=ON -DQC_BUILD_TESTS=ON -DQC_BUILD_TOOLS=ON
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
fi
if stage fuzz; then
    for fuzzer in "${fuzzers[@]}"; do
        echo "== fuzzing $fuzzer"
        "$QC_ROOT/fuzz/run.sh" "$sanitize_dir/fuzz/$fuzzer" "${QC_FUZZ_SECONDS:-30}"
    done
fi
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

if stage thread; then
    echo "== tests of the receiver thread under ThreadSanitizer"
    thread_dir="$build_root-tsan"
    rm -rf "$thread_dir"
    qc_configure "$thread_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQC_SANITIZE=thread -DQC_BUILD_TESTS=ON
    thread_tests=(tst_dataproc tst_linkcontrol tst_linkendtoend tst_faults tst_capture)
    qc_build "$thread_dir" "${thread_tests[@]}" gimbal-sim
    TSAN_OPTIONS="suppressions=$suppressions/tsan.supp:halt_on_error=1" \
        run_ctest "$thread_dir" -R "^($(IFS='|'; echo "${thread_tests[*]}"))\$"
fi
echo "== all stages passed: $stages"
