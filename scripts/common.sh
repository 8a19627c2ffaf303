# Shared by the scripts in this folder: installing what the build needs and
# configuring a build directory. Sourced, not run.

QC_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Everything the console, its tests, benchmarks and fuzz targets need on
# Debian 12. The fonts stand in for the Windows fonts the form names: an
# Arial-metric family for Latin text, a YaHei-like one for Chinese; Qt's
# own Chinese texts come from qttranslations5-l10n. The stream preview
# decodes with FFmpeg's libraries; the simulator's camera serves with
# GStreamer's RTSP server and its base, good and ugly (x264) plugins; the
# preview benchmark compares with ffplay (ffmpeg), both players on an X
# server of its own (xvfb) whose windows it finds with xdotool.
QC_PACKAGES=(build-essential cmake ninja-build ccache qtbase5-dev libqt5serialport5-dev libqt5charts5-dev
             libqt5sql5-sqlite qttools5-dev qttranslations5-l10n
             libbenchmark-dev clang-14 libclang-rt-14-dev fontconfig fonts-liberation fonts-wqy-microhei tshark
             pkg-config libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
             libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev libgstrtspserver-1.0-dev
             gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly ffmpeg xvfb xdotool)

qc_as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "error: need root (or sudo) to run: $*" >&2
        return 1
    fi
}

# Installs the given Debian packages that are not installed yet.
qc_install_packages() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "== installing ${missing[*]}"
    qc_as_root apt-get update
    qc_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
}

# qc_configure PRESET BUILD_DIR [cmake options...]: a configure preset of
# CMakePresets.json (ninja; ccache when installed) into BUILD_DIR.
qc_configure() {
    local preset="$1" build_dir="$2"
    shift 2
    export CCACHE_BASEDIR="$QC_ROOT" CCACHE_NOHASHDIR=1
    (cd "$QC_ROOT" && cmake --preset "$preset" -B "$build_dir" "$@")
}

# qc_build BUILD_DIR [targets...]: everything when no target is named.
qc_build() {
    local build_dir="$1"
    shift
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$build_dir" --parallel "${QC_JOBS:-2}" "${targets[@]}"
}

# What scripts/windows-toolchain.sh needs to build Qt and FFmpeg for
# Windows: CMake and Ninja, MinGW-w64, the host's Qt 6 tools and CMake
# packages (the Windows Qt is built to match them), the source-package
# tools, and a host compiler, Tcl and Perl for SQLite's single-file source
# (FFmpeg's build needs nothing more).
QC_WINDOWS_TOOLCHAIN_PACKAGES=(build-essential cmake ninja-build g++-mingw-w64-x86-64-posix
                               qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-l10n-tools
                               dpkg-dev xz-utils tcl perl)
# What the Windows stage needs besides: pkg-config, through which the cross
# build finds FFmpeg, Wine for the tests, NSIS and zip for the installer and
# the .zip, an X server for the installed console, the fonts, and Qt's own
# Chinese catalogue (qtbase_zh_CN.qm, the same for every platform) that the
# installer ships.
QC_WINDOWS_PACKAGES=("${QC_WINDOWS_TOOLCHAIN_PACKAGES[@]}" pkg-config wine wine64 nsis zip unzip
                     xvfb xauth xdotool fonts-liberation fonts-wqy-microhei qt6-translations-l10n)

# The packed Qt for Windows (scripts/windows-toolchain.sh --pack) beside the
# checkout, its SHA-256 in the .sha256 file beside it.
qc_windows_qt_archive() {
    echo "${QC_WINDOWS_QT_ARCHIVE:-$QC_ROOT/../shared/toolchains/qt-6.4.2-mingw-w64.tar.xz}"
}

# Where scripts/windows-toolchain.sh keeps Qt for Windows.
qc_windows_qt_prefix() {
    echo "${QC_WINDOWS_QT:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvex-config/qt-6.4.2-mingw-w64}"
}

# Where scripts/windows-toolchain.sh keeps FFmpeg for Windows, beside Qt.
qc_windows_ffmpeg_prefix() {
    echo "${QC_WINDOWS_FFMPEG:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvex-config/ffmpeg-mingw-w64}"
}
