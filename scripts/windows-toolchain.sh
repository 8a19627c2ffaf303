#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's source packages of the Qt the
# Linux build uses (qt6-base, qt6-serialport, qt6-charts) and SQLite from
# Debian's sqlite3 source, each with Debian's patches applied, with Debian's
# MinGW-w64 and the host's own Qt tools (moc, rcc, uic). Only what the
# console needs is built: Core, Gui, Widgets, Network, Sql with the SQLite
# driver, Test, SerialPort and Charts, with the Windows platform and style
# plugins, the offscreen platform the tests run on (it needs the bundled
# FreeType) and the GIF and ICO formats.
# FFmpeg's libraries for the stream preview are a step of their own, from
# Debian's ffmpeg source package: shared libraries with only what a live
# RTSP preview needs (see build_ffmpeg).
#
#   scripts/windows-toolchain.sh               build Qt and FFmpeg into the cache (each if missing)
#   scripts/windows-toolchain.sh --pack FILE   ... and pack Qt into FILE (.tar.xz), its SHA-256 into FILE.sha256
#   scripts/windows-toolchain.sh --unpack FILE take a packed Qt instead, checked against FILE.sha256
#   scripts/windows-toolchain.sh --ffmpeg      build FFmpeg alone (if missing or built from another
#                                              source version or with other options)
#   scripts/windows-toolchain.sh --differences how the Qt in place differs from what this script
#                                              builds now, one line each (nothing when it does not)
#   scripts/windows-toolchain.sh --prefix      print where Qt lives
#
# Qt goes to $QC_WINDOWS_QT (default
# ${XDG_CACHE_HOME:-~/.cache}/quorvex-config/qt-6.4.2-mingw-w64), FFmpeg to
# $QC_WINDOWS_FFMPEG (default ffmpeg-mingw-w64 beside it); the .complete
# stamp of each says what it was built from. Sources come through apt
# alone, as this machine has it configured: `apt-get source` fetches each
# source package and checks its files against the archive's signed index,
# `dpkg-source -x` unpacks it with Debian's patches applied and checks it
# against its .dsc. Where apt knows no source packages, a deb-src entry is
# derived from the machine's own entries for its distribution and removed
# again at the end. An upstream tarball the mirror does not serve is taken
# from the folder $QC_SOURCE_DIR when it holds it with the SHA-256 the .dsc
# gives; otherwise the script names the file and its SHA-256 and stops.
set -euo pipefail
source "$(dirname "$0")/common.sh"

QT_VERSION=6.4.2
prefix="$(qc_windows_qt_prefix)"
work="${QC_WINDOWS_QT_WORK:-$prefix.work}"
toolchain_file="$QC_ROOT/cmake/mingw-w64.cmake"
stamp="$prefix/.complete"
# The source packages, each with the folder its tree is unpacked into.
source_packages=(sqlite3:sqlite3 qt6-base:qtbase-everywhere-src-$QT_VERSION
                 qt6-serialport:qtserialport-everywhere-src-$QT_VERSION qt6-charts:qtcharts-everywhere-src-$QT_VERSION)
# qtbase's features: what the console needs and nothing the Windows build
# cannot have (D-Bus, the system's copies of the bundled libraries).
qtbase_options=(-DBUILD_SHARED_LIBS=ON -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
                -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_vulkan=OFF
                -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
                -DFEATURE_sql_odbc=OFF -DFEATURE_sql_psql=OFF -DFEATURE_sql_mysql=OFF
                -DFEATURE_sql_sqlite=ON -DFEATURE_system_sqlite=ON
                -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_harfbuzz=OFF
                -DFEATURE_system_freetype=OFF -DFEATURE_system_png=OFF -DFEATURE_fontconfig=OFF -DFEATURE_icu=OFF
                -DFEATURE_jpeg=OFF -DFEATURE_direct2d=OFF -DFEATURE_schannel=OFF -DFEATURE_tuiotouch=OFF)

applied_patches="with Debian's patches"

# stamp_field NAME: a line "NAME: value" of the stamp in place, its value.
stamp_field() {
    sed -n "s/^$1: //p" "$stamp"
}

# How the toolchain in place differs from what this script builds now.
# Stamps without a "patches" line were written before Debian's patches were
# applied: their toolchains have none.
differences() {
    [ -f "$stamp" ] || { echo "no toolchain in $prefix"; return; }
    local qt patches options sources
    qt="$(stamp_field qt)"
    [ -n "$qt" ] || qt="$(grep -o 'Qt [0-9.]*' "$stamp" | head -n 1 | cut -c4-)"
    [ "$qt" = "$QT_VERSION" ] || echo "Qt ${qt:-of an unknown version}, not $QT_VERSION"
    patches="$(stamp_field patches)"
    [ -n "$patches" ] || patches="without Debian's patches"
    [ "$patches" = "$applied_patches" ] || echo "built $patches; this script applies them"
    options="$(stamp_field qtbase-options)"
    if [ -z "$options" ]; then
        echo "qtbase configure options not recorded"
    elif [ "$options" != "${qtbase_options[*]}" ]; then
        echo "qtbase configure options $options; this script: ${qtbase_options[*]}"
    fi
    sources="$(stamp_field sources)"
    if [ -z "$sources" ]; then
        echo "source package versions not recorded"
        return
    fi
    # Against what apt serves now, where it knows source packages.
    local entry package built current
    for entry in "${source_packages[@]}"; do
        package="${entry%%:*}"
        built="$(grep -o "$package [^,( ]*" <<<"$sources" | cut -d' ' -f2)" || true
        current="$(apt-get source --print-uris -qq "$package" 2>/dev/null \
            | awk -v prefix="${package}_" '$2 ~ /\.dsc$/ {sub(prefix, "", $2); sub(/\.dsc$/, "", $2); print $2}')" || true
        [ -z "$current" ] || [ "$built" = "$current" ] \
            || echo "$package ${built:-not recorded}; apt now serves $current"
    done
}

case "${1:-}" in
    --prefix) echo "$prefix"; exit 0 ;;
    --differences) differences; exit 0 ;;
    --unpack)
        [ -f "${2:-}" ] || { echo "error: no toolchain archive '${2:-}'" >&2; exit 2; }
        [ -f "$2.sha256" ] || { echo "error: no $2.sha256 beside the archive to check it against" >&2; exit 1; }
        (cd "$(dirname "$2")" && sha256sum --check --quiet "$(basename "$2").sha256") \
            || { echo "error: $2 does not match its SHA-256 ($2.sha256)" >&2; exit 1; }
        rm -rf "$prefix" && mkdir -p "$prefix"
        tar -xJf "$2" -C "$prefix"
        [ -f "$stamp" ] || { echo "error: $2 holds no complete toolchain" >&2; exit 1; }
        # Which archive the cache holds, so that the same one is not unpacked again.
        cp "$2.sha256" "$prefix/.unpacked-from"
        echo "== Windows toolchain unpacked from $2 (SHA-256 checked) into $prefix"
        exit 0 ;;
esac

started=$SECONDS
step_started=$SECONDS
step() {
    echo "== [$(( (SECONDS - started) / 60 )) min] $*"
    step_started=$SECONDS
}
took() { echo "   took $((SECONDS - step_started)) s"; }

# The deb-src entries this run added, removed again when it ends.
added_sources=(/etc/apt/sources.list.d/quorvex-deb-src.sources /etc/apt/sources.list.d/quorvex-deb-src.list)
remove_added_sources() {
    qc_as_root rm -f "${added_sources[@]}"
}

# Where apt knows no source packages yet: a deb-src entry beside each of the
# machine's own entries for its distribution (the one-line form of
# sources.list and the deb822 form of *.sources), same mirror, suites,
# components and keys.
ensure_deb_src() {
    apt-get source --print-uris -qq qt6-base >/dev/null 2>&1 && return 0
    local codename one_line="" deb822=""
    codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
    local lists=() sources=()
    shopt -s nullglob
    lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    sources=(/etc/apt/sources.list.d/*.sources)
    shopt -u nullglob
    [ -f "${lists[0]}" ] || lists=("${lists[@]:1}")
    [ ${#lists[@]} -eq 0 ] || one_line="$(grep -hE "^deb[[:space:]].*[[:space:]]$codename(-[a-z]+)?[[:space:]]" \
        "${lists[@]}" | sed -E 's/^deb/deb-src/' || true)"
    [ ${#sources[@]} -eq 0 ] || deb822="$(awk -v codename="$codename" '
        BEGIN { RS = ""; FS = "\n" }
        {
            types = ""; suites = ""; enabled = ""
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Types:/) types = $i
                if ($i ~ /^Suites:/) suites = $i
                if ($i ~ /^Enabled:/) enabled = tolower($i)
            }
            if (types !~ /[ \t]deb([ \t]|$)/ || enabled ~ /no/) next
            if (suites !~ ("[ \t]" codename "(-[a-z]+)?([ \t]|$)")) next
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^#/) continue
                print ($i ~ /^Types:/ ? "Types: deb-src" : $i)
            }
            print ""
        }' "${sources[@]}")"
    if [ -z "$one_line$deb822" ]; then
        echo "error: apt has no entry for $codename to derive a deb-src entry from" >&2
        exit 1
    fi
    trap remove_added_sources EXIT
    [ -z "$deb822" ] || printf '%s\n' "$deb822" | qc_as_root tee "${added_sources[0]}" >/dev/null
    [ -z "$one_line" ] || printf '%s\n' "$one_line" | qc_as_root tee "${added_sources[1]}" >/dev/null
    echo "   deb-src entries for $codename added for this run, beside the machine's own"
    qc_as_root apt-get update -qq
}

# Versions of the source packages built, for the stamp.
source_versions=()

# fetch_source FOLDER PACKAGE TREE: PACKAGE's source through apt into
# FOLDER, unpacked with Debian's patches into FOLDER/TREE.
fetch_source() {
    local folder="$1" package="$2" tree="$1/$3" uris file hash dsc
    uris="$(apt-get source --print-uris -qq "$package")"
    # Upstream tarballs the caller holds; apt skips a file that is there
    # already with the SHA-256 of the archive's index.
    if [ -n "${QC_SOURCE_DIR:-}" ]; then
        while read -r _ file _ hash; do
            [[ "$file" == *.orig*.tar.* && -f "$QC_SOURCE_DIR/$file" ]] || continue
            if echo "${hash#SHA256:}  $QC_SOURCE_DIR/$file" | sha256sum --check --status; then
                cp "$QC_SOURCE_DIR/$file" "$folder/"
            else
                echo "warning: $QC_SOURCE_DIR/$file is not $package's (SHA-256 ${hash#SHA256:}); not used" >&2
            fi
        done <<<"$uris"
    fi
    if ! (cd "$folder" && apt-get source --download-only -qq "$package"); then
        echo "error: apt could not fetch every file of $package; the mirror may not serve its upstream tarball." >&2
        echo "       Files of $package not at hand (name and SHA-256, as the archive's index and the .dsc give them):" >&2
        while read -r _ file _ hash; do
            echo "${hash#SHA256:}  $folder/$file" | sha256sum --check --status 2>/dev/null \
                || echo "         $file ${hash#SHA256:}" >&2
        done <<<"$uris"
        echo "       Put them into a folder named by QC_SOURCE_DIR and run this again, or take a packed" >&2
        echo "       toolchain: scripts/windows-toolchain.sh --unpack FILE" >&2
        exit 1
    fi
    dsc="$(awk '$2 ~ /\.dsc$/ {print $2}' <<<"$uris")"
    (cd "$folder" && dpkg-source --no-copy -x "$dsc" "$tree")
    source_versions+=("$package $(sed -n 's/^Version: //p' "$folder/$dsc")")
}

# SQLite as a static library in the prefix, for Qt's SQLite driver
# (Debian's Qt sources leave the bundled copy out).
build_sqlite() {
    mkdir -p "$work/sqlite-host" "$prefix/lib" "$prefix/include"
    (cd "$work/sqlite-host" && "$work/src/sqlite3/configure" --quiet >/dev/null && make -s sqlite3.c)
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
        -DSQLite3_INCLUDE_DIR="$prefix/include" -DSQLite3_LIBRARY="$prefix/lib/libsqlite3.a" \
        "${qtbase_options[@]}"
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

# FFmpeg for the stream preview: shared libraries (LGPL, no GPL parts) with
# the H.264 and H.265 decoders and their parsers, the RTSP, RTP and SDP
# demuxers with what they pull in, the TCP, UDP and RTP protocols,
# libswscale and libavutil. No library of the system is looked for
# (--disable-autodetect), so the threads are named too: Windows' own. The
# hand-written assembly is left out, so the build needs no nasm: on one
# core, under Wine, the C code with GCC's inline assembly decodes a
# generated 1280x720 H.264 stream at 530 frames/s (Debian's Linux build
# with the assembly: 750), H.265 at 260 (430) and 1920x1080 H.264 at 260
# (365); a camera's 30 frames/s take a tenth of a core or less.
ffmpeg_prefix="$(qc_windows_ffmpeg_prefix)"
ffmpeg_work="$ffmpeg_prefix.work"
ffmpeg_stamp="$ffmpeg_prefix/.complete"
# What the packages ship beside the DLLs: FFmpeg's licence (LGPL 2.1 or
# later, as configured), Debian's copyright file and where the source is.
ffmpeg_licences="$ffmpeg_prefix/share/licenses/ffmpeg"
ffmpeg_options=(--enable-cross-compile --target-os=mingw32 --arch=x86_64 --cross-prefix=x86_64-w64-mingw32-
                --cc=x86_64-w64-mingw32-gcc-posix --enable-shared --disable-static
                --disable-programs --disable-doc --disable-debug --disable-autodetect --enable-w32threads
                --disable-x86asm --disable-avdevice --disable-avfilter --disable-swresample --disable-everything
                --enable-decoder=h264,hevc --enable-parser=h264,hevc
                --enable-demuxer=rtsp,rtp,sdp --enable-protocol=tcp,udp,rtp)

# The version of Debian's ffmpeg source that apt serves now, from the index
# of its binary package (whose Source field names the source's version where
# the two differ), which needs no deb-src entry; nothing where apt knows no
# ffmpeg.
current_ffmpeg_source() {
    apt-cache show --no-all-versions ffmpeg 2>/dev/null | awk '
        /^Version: / { version = $2 }
        /^Source: / && $3 != "" { source = $3; gsub(/[()]/, "", source) }
        END { if (version != "") print (source != "" ? source : version) }'
}

# Why FFmpeg has to be built, one reason a line; nothing when the one in
# place is what this script builds now.
ffmpeg_rebuild_reasons() {
    [ -f "$ffmpeg_stamp" ] || { echo "none in $ffmpeg_prefix"; return; }
    local built current
    built="$(sed -n 's/^ffmpeg: //p' "$ffmpeg_stamp")"
    current="$(current_ffmpeg_source)"
    [ -z "$current" ] || [ "$built" = "$current" ] || echo "built from ffmpeg $built; apt now serves $current"
    [ "$(sed -n 's/^configure-options: //p' "$ffmpeg_stamp")" = "${ffmpeg_options[*]}" ] \
        || echo "built with other configure options"
    [ -f "$ffmpeg_licences/COPYING.LGPLv2.1" ] || echo "no licence texts in $ffmpeg_licences"
}

build_ffmpeg() {
    local reasons
    reasons="$(ffmpeg_rebuild_reasons)"
    if [ -z "$reasons" ]; then
        echo "== FFmpeg for Windows already built in $ffmpeg_prefix"
        return
    fi
    local ffmpeg_started=$SECONDS
    step "FFmpeg for Windows: ${reasons//$'\n'/; }"
    qc_install_packages "${QC_WINDOWS_TOOLCHAIN_PACKAGES[@]}"
    rm -rf "$ffmpeg_prefix" "$ffmpeg_work"
    mkdir -p "$ffmpeg_work/src" "$ffmpeg_work/build"
    ensure_deb_src
    fetch_source "$ffmpeg_work/src" ffmpeg ffmpeg
    (cd "$ffmpeg_work/build" \
        && "$ffmpeg_work/src/ffmpeg/configure" --prefix="$ffmpeg_prefix" "${ffmpeg_options[@]}" \
        && make -j"${QC_JOBS:-2}" && make install)
    local version="${source_versions[-1]#ffmpeg }"
    mkdir -p "$ffmpeg_licences"
    cp "$ffmpeg_work/src/ffmpeg/COPYING.LGPLv2.1" "$ffmpeg_work/src/ffmpeg/debian/copyright" "$ffmpeg_licences/"
    printf '%s\n' "FFmpeg's libraries, built from Debian's ffmpeg source package $version" \
        "with Debian's patches: \`apt-get source ffmpeg=$version\` fetches that source." \
        "Configured with: ${ffmpeg_options[*]}" > "$ffmpeg_licences/SOURCE"
    rm -rf "$ffmpeg_work"
    {
        echo "FFmpeg for Windows, built in $((SECONDS - ffmpeg_started)) s with ${QC_JOBS:-2} jobs on $(nproc) cores"
        echo "ffmpeg: $version"
        echo "patches: $applied_patches"
        echo "configure-options: ${ffmpeg_options[*]}"
    } > "$ffmpeg_stamp"
    took
    sed 's/^/   /' "$ffmpeg_stamp"
}

build_qt() {
    if [ -f "$stamp" ]; then
        echo "== Windows toolchain already built in $prefix"
        differences | sed 's/^/   differs from what this script builds now: /'
    else
        local entry
        qc_install_packages "${QC_WINDOWS_TOOLCHAIN_PACKAGES[@]}"
        rm -rf "$prefix" "$work"
        mkdir -p "$prefix" "$work/src"

        step "fetching the sources through apt"
        ensure_deb_src
        for entry in "${source_packages[@]}"; do fetch_source "$work/src" "${entry%%:*}" "${entry#*:}"; done
        took
        step "SQLite";         build_sqlite;               took
        step "qtbase";         provide_wintab; patch_windows_platform; build_qtbase; took
        step "qtserialport";   build_module qtserialport;  took
        step "qtcharts";       build_module qtcharts;      took
        rm -rf "$work"
        {
            echo "Qt $QT_VERSION for Windows, built in $((SECONDS - started)) s on $(nproc) cores"
            echo "qt: $QT_VERSION"
            echo "sources: $(IFS=,; echo "${source_versions[*]}" | sed 's/,/, /g') (Debian's source packages)"
            echo "patches: $applied_patches"
            echo "qtbase-options: ${qtbase_options[*]}"
        } > "$stamp"
        step "Windows toolchain built in $prefix:"
        sed 's/^/   /' "$stamp"
    fi
}

if [ "${1:-}" = --ffmpeg ]; then
    build_ffmpeg
    exit 0
fi
build_qt
build_ffmpeg

if [ "${1:-}" = --pack ]; then
    [ -n "${2:-}" ] || { echo "error: --pack needs a file name" >&2; exit 2; }
    step "packing into $2"
    tar -cf - -C "$prefix" --exclude=./.unpacked-from . | xz -T "${QC_JOBS:-2}" -6 > "$2"
    (cd "$(dirname "$2")" && sha256sum "$(basename "$2")") > "$2.sha256"
    took
fi
