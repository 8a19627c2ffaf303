#!/usr/bin/env bash
# Installs what is missing, builds everything from scratch and runs the whole
# test suite with CTest (headless). Extra CMake options: QC_CMAKE_ARGS.
set -euo pipefail
source "$(dirname "$0")/common.sh"

qc_install_packages "${QC_PACKAGES[@]}"

build_dir="${QC_BUILD_DIR:-$QC_ROOT/build-test}"
rm -rf "$build_dir"
# shellcheck disable=SC2086 # QC_CMAKE_ARGS holds several options
qc_configure "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQC_BUILD_TESTS=ON ${QC_CMAKE_ARGS:-}
qc_build "$build_dir"

cd "$build_dir"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error --parallel "${QC_JOBS:-2}"
