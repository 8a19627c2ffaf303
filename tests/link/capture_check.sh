#!/usr/bin/env bash
# Builds and runs the traffic capture test on its own, apart from the rest of
# the console: a throwaway CMake project (in build-capture/ unless
# QC_CAPTURE_BUILD names another folder) makes a qc_link library of just the
# frame builder and the capture writer, includes capture.cmake and runs CTest.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${QC_CAPTURE_BUILD:-$root/build-capture}"
mkdir -p "$build/project"
cat > "$build/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(capture_check LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
add_compile_options(-Wall -Wextra)
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Network)
add_library(qc_link STATIC
  $root/protocol/crc16.cpp $root/protocol/frame.cpp
  $root/link/pcapngwriter.cpp $root/link/capturesink.cpp $root/link/capturesink.h)
set_target_properties(qc_link PROPERTIES AUTOMOC ON)
target_include_directories(qc_link PUBLIC $root)
target_link_libraries(qc_link PUBLIC Qt5::Core Qt5::Network)
enable_testing()
include($root/tests/link/capture.cmake)
CMAKE
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$build/project" -B "$build/bin" -G Ninja "${launcher[@]}" >/dev/null
cmake --build "$build/bin" -j2
cd "$build/bin" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure
