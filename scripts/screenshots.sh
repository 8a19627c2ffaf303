#!/usr/bin/env bash
# Renders the window and the monitor offscreen in Chinese and in English into
# docs/ (docs/window-zh.png, docs/window-en.png, docs/monitor-zh.png,
# docs/monitor-en.png) for the README.
set -euo pipefail
source "$(dirname "$0")/common.sh"

qc_install_packages "${QC_PACKAGES[@]}"

build_dir="${QC_BUILD_DIR:-$QC_ROOT/build}"
qc_configure plain "$build_dir"
qc_build "$build_dir" tst_screenshots

mkdir -p "$QC_ROOT/docs"
QT_QPA_PLATFORM=offscreen QC_SCREENSHOT_DIR="$QC_ROOT/docs" "$build_dir/tests/window/tst_screenshots"
ls -l "$QC_ROOT/docs"/window-*.png "$QC_ROOT/docs"/monitor-*.png
