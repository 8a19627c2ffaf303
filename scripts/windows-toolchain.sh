#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's source packages of the Qt the
# Linux build uses (qt6-base, qt6-serialport, qt6-charts) and SQLite from
# Debian's sqlite3 source, with Debian's MinGW-w64 and the host's own Qt
# tools (moc, rcc, uic). Only what the console needs is built: Core, Gui,
# Widgets, Network, Sql with the SQLite driver, Test, SerialPort and Charts,
# with the Windows platform and style plugins, the offscreen platform the
# tests run on (it needs the bundled FreeType) and the GIF and ICO formats.
#
#   scripts/windows-toolchain.sh               build into the cache (if missing)
#   scripts/windows-toolchain.sh --pack FILE   ... and pack it into FILE (.tar.xz)
#   scripts/windows-toolchain.sh --unpack FILE take a packed toolchain instead
#   scripts/windows-toolchain.sh --prefix      print where the toolchain lives
#
# The toolchain goes to $QC_WINDOWS_QT (default
# ${XDG_CACHE_HOME:-~/.cache}/quorvex-config/qt-6.4.2-mingw-w64). Sources are
# fetched with `apt-get source`; an upstream tarball the Debian mirror does
# not serve is taken from $QC_SOURCE_FALLBACK (Ubuntu's archive, which ships
# the same upstream tarballs) and must match the SHA-256 in Debian's .dsc.
set -euo pipefail
source "$(dirname "$0")/common.sh"

QT_VERSION=6.4.2
prefix="$(qc_windows_qt_prefix)"
work="${QC_WINDOWS_QT_WORK:-$prefix.work}"
fallback="${QC_SOURCE_FALLBACK:-http://archive.ubuntu.com/ubuntu/pool/universe}"
toolchain_file="$QC_ROOT/cmake/mingw-w64.cmake"
stamp="$prefix/.complete"

case "${1:-}" in
    --prefix) echo "$prefix"; exit 0 ;;
    --unpack)
        [ -f "${2:-}" ] || { echo "error: no toolchain archive '${2:-}'" >&2; exit 2; }
        rm -rf "$prefix" && mkdir -p "$prefix"
        tar -xJf "$2" -C "$prefix"
        [ -f "$stamp" ] || { echo "error: $2 holds no complete toolchain" >&2; exit 1; }
        echo "== Windows toolchain unpacked from $2 into $prefix"
        exit 0 ;;
esac

started=$SECONDS
step_started=$SECONDS
step() {
    echo "== [$(( (SECONDS - started) / 60 )) min] $*"
    step_started=$SECONDS
}
took() { echo "   took $((SECONDS - step_started)) s"; }

# Adds a deb-src entry beside the machine's own Debian entry when apt knows
# no source packages yet.
ensure_deb_src() {
    apt-get source --print-uris -qq qt6-base >/dev/null 2>&1 && return 0
    local codename
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    qc_as_root tee /etc/apt/sources.list.d/quorvex-deb-src.sources >/dev/null <<EOF
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename $codename-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    qc_as_root apt-get update -qq
}

# fetch_source PACKAGE: the .dsc through apt and each upstream tarball it
# lists, checked against the .dsc's SHA-256; unpacks the upstream tree.
fetch_source() {
    local package="$1" dsc
    (cd "$work/src" && apt-get source --download-only --print-uris -qq "$package" \
        | awk '$2 ~ /\.dsc$/ {gsub("\x27", "", $1); print $1}' | xargs -r curl -fsSO)
    dsc="$(ls "$work/src/${package}"_*.dsc | tail -n 1)"
    local pool sum size file
    pool="$(apt-get source --print-uris -qq "$package" | awk '$2 ~ /\.dsc$/ {gsub("\x27", "", $1); print $1}')"
    pool="${pool%/*}"
    awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on && $3 ~ /orig\.tar/ {print $1, $2, $3}' "$dsc" \
        | while read -r sum size file; do
            if ! echo "$sum  $work/src/$file" | sha256sum --check --status 2>/dev/null; then
                curl -fs -o "$work/src/$file" "$pool/$file" \
                    || curl -fsS -o "$work/src/$file" "$fallback/${package:0:1}/$package/$file"
                echo "$sum  $work/src/$file" | sha256sum --check --quiet
            fi
            tar -xf "$work/src/$file" -C "$work/src"
        done
}

# SQLite as a static library in the prefix, for Qt's SQLite driver
# (Debian's Qt sources leave the bundled copy out).
build_sqlite() {
    local tree
    tree="$(ls -d "$work"/src/sqlite3-*/ | tail -n 1)"
    mkdir -p "$work/sqlite-host" "$prefix/lib" "$prefix/include"
    (cd "$work/sqlite-host" && "$tree/configure" --quiet >/dev/null && make -s sqlite3.c)
    x86_64-w64-mingw32-gcc-posix -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_COLUMN_METADATA \
        -c "$work/sqlite-host/sqlite3.c" -o "$work/sqlite-host/sqlite3.o"
    x86_64-w64-mingw32-ar rcs "$prefix/lib/libsqlite3.a" "$work/sqlite-host/sqlite3.o"
    cp "$work/sqlite-host/sqlite3.h" "$work/sqlite-host/sqlite3ext.h" "$prefix/include/"
}

# Qt's Windows platform reads tablets through the Wintab headers, which
# Debian's Qt sources leave out (src/3rdparty/wintab); Wine's development
# package declares the same interface, with two naming macros of Wine's.
provide_wintab() {
    local folder="$work/src/qtbase-everywhere-src-$QT_VERSION/src/3rdparty/wintab" header
    mkdir -p "$folder"
    (cd "$work/src" && apt-get download -qq libwine-dev)
    for header in wintab pktdef; do
        dpkg-deb --fsys-tarfile "$work"/src/libwine-dev_*.deb \
            | tar -x -O "./usr/include/wine/wine/windows/$header.h" > "$folder/wine_$header.h"
    done
    mv "$folder/wine_pktdef.h" "$folder/pktdef.h"
    cat > "$folder/wintab.h" <<'EOF'
#include <windows.h>
#define WINELIB_NAME_AW(name) name##W
#define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#define API WINAPI
#include "wine_wintab.h"
EOF
}

# Qt 6.4's Windows platform takes two features as given that follow from
# others, and the lean build turns those others off: dynamic OpenGL (on by
# default, without OpenGL) and the DirectWrite font database (built into
# Qt Gui only with Direct2D). There it asks for both.
patch_windows_platform() {
    local platform="$work/src/qtbase-everywhere-src-$QT_VERSION/src/plugins/platforms/windows"
    sed -i 's/^#if QT_CONFIG(dynamicgl)$/#if QT_CONFIG(dynamicgl) \&\& QT_CONFIG(opengl)/' "$platform/qwindowswindow.cpp"
    sed -i 's/^#if QT_CONFIG(directwrite3)$/#if QT_CONFIG(directwrite3) \&\& QT_CONFIG(direct2d)/' \
        "$platform/qwindowsintegration.cpp"
}

build_qtbase() {
    local build="$work/build-qtbase"
    rm -rf "$build"
    cmake -G Ninja -S "$work/src/qtbase-everywhere-src-$QT_VERSION" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain_file" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(gcc -dumpmachine)/cmake" \
        -DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
        -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF \
        -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON \
        -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.a" \
        -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF \
        -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_fontconfig=OFF -DFEATURE_icu=OFF \
        -DFEATURE_jpeg=OFF -DFEATURE_direct2d=OFF -DFEATURE_schannel=OFF -DFEATURE_tuiotouch=OFF
    cmake --build "$build" --parallel "${QC_JOBS:-2}"
    cmake --install "$build"
    rm -rf "$build"
    # The compiler's runtime, which every Qt library loads, beside them.
    local dll
    for dll in libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
        cp "$(x86_64-w64-mingw32-g++-posix -print-file-name=$dll)" "$prefix/bin/"
    done
}

# build_module NAME: a Qt module on top of the prefix's qtbase.
build_module() {
    local build="$work/build-$1"
    rm -rf "$build"
    cmake -G Ninja -S "$work/src/$1-everywhere-src-$QT_VERSION" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/Qt6/qt.toolchain.cmake" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    cmake --build "$build" --parallel "${QC_JOBS:-2}"
    cmake --install "$build"
    rm -rf "$build"
}

if [ -f "$stamp" ]; then
    echo "== Windows toolchain already built in $prefix"
else
    qc_install_packages "${QC_WINDOWS_PACKAGES[@]}"
    rm -rf "$prefix" "$work"
    mkdir -p "$prefix" "$work/src"

    step "fetching the sources"
    ensure_deb_src
    for package in sqlite3 qt6-base qt6-serialport qt6-charts; do fetch_source "$package"; done
    took
    step "SQLite";         build_sqlite;               took
    step "qtbase";         provide_wintab; patch_windows_platform; build_qtbase; took
    step "qtserialport";   build_module qtserialport;  took
    step "qtcharts";       build_module qtcharts;      took
    rm -rf "$work"
    echo "Qt $QT_VERSION for Windows, built in $((SECONDS - started)) s on $(nproc) cores" > "$stamp"
    step "Windows toolchain built in $prefix: $(cat "$stamp")"
fi

if [ "${1:-}" = --pack ]; then
    [ -n "${2:-}" ] || { echo "error: --pack needs a file name" >&2; exit 2; }
    step "packing into $2"
    tar -cf - -C "$prefix" . | xz -T "${QC_JOBS:-2}" -6 > "$2"
    took
fi
