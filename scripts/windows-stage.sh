#!/usr/bin/env bash
# The Windows stage of scripts/test.sh, on this Linux machine:
#   1. Qt for Windows: the cached build of scripts/windows-toolchain.sh, else
#      a packed one from $QC_WINDOWS_QT_ARCHIVE (default
#      ../shared/toolchains/qt-6.4.2-mingw-w64.tar.xz beside the checkout),
#      else built here (about an hour on two cores).
#   2. The cross build (preset windows) into BUILD_DIR, and every test under
#      Wine, with CTest.
#   3. The installer and the portable .zip (CPack: NSIS and ZIP). The
#      installer runs silently under Wine; the installed console must show
#      its window, the installed quorvex-cli.exe must print its version, the
#      .zip must hold the same files, and a silent uninstall must leave
#      nothing in the install folder.
# QC_WINDOWS_SCREENSHOT=FILE also saves a screenshot of the installed
# console's window as FILE (PNG).
#
#   scripts/windows-stage.sh [BUILD_DIR]     (default build-test-windows)
#   scripts/windows-stage.sh --toolchain-at-hand
#       exits 0 when Qt for Windows is built or packed already
set -euo pipefail
source "$(dirname "$0")/common.sh"

prefix="$(qc_windows_qt_prefix)"
archive="${QC_WINDOWS_QT_ARCHIVE:-$QC_ROOT/../shared/toolchains/qt-6.4.2-mingw-w64.tar.xz}"
if [ "${1:-}" = --toolchain-at-hand ]; then
    [ -f "$prefix/.complete" ] || [ -f "$archive" ]
    exit
fi

build_dir="$(realpath -m "${1:-$QC_ROOT/build-test-windows}")"
title="Quorvex_Config_V2.0"

qc_install_packages "${QC_WINDOWS_PACKAGES[@]}" imagemagick
if [ ! -f "$prefix/.complete" ] && [ -f "$archive" ]; then
    "$QC_ROOT/scripts/windows-toolchain.sh" --unpack "$archive"
fi
"$QC_ROOT/scripts/windows-toolchain.sh"

echo "== cross build for Windows"
rm -rf "$build_dir"
qc_configure windows "$build_dir"
qc_build "$build_dir"

# Wine prefixes of the build's own; Wine asks for no .NET or browser engine.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# new_prefix DIR: a fresh prefix, its Wine server kept running while it is
# used. Wine gives the machine's serial lines COM names; here those are the
# system console, which blocks whoever opens it, so they are taken away.
new_prefix() {
    export WINEPREFIX="$1"
    rm -rf "$WINEPREFIX"
    wineboot --init
    wineserver --wait
    wineserver --persistent
    wine cmd /c exit
    rm -f "$WINEPREFIX"/dosdevices/com*
}

echo "== tests under Wine"
# Wine keeps Linux's QT_ variables from Windows programs; the tests' own
# (offscreen windows, test results on standard output rather than the
# debugger's, the fonts) are set in the prefix instead. The offscreen
# platform reads its fonts from one folder: the Linux fonts the form's
# Windows fonts are matched with.
new_prefix "$build_dir/wine-tests"
fonts="$build_dir/wine-fonts"
mkdir -p "$fonts"
ln -sf /usr/share/fonts/truetype/liberation/*.ttf /usr/share/fonts/truetype/wqy/*.ttc "$fonts/"
wine reg add 'HKCU\Environment' /v QT_QPA_PLATFORM /d offscreen /f
wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f
wine reg add 'HKCU\Environment' /v QT_QPA_FONTDIR /d "$(winepath -w "$fonts")" /f
(cd "$build_dir" && ctest --output-on-failure --no-tests=error --parallel "${QC_JOBS:-2}")
wineserver --kill

echo "== installer and .zip"
rm -f "$build_dir"/quorvex-config-*-win64.*
(cd "$build_dir" && cpack -G NSIS && cpack -G ZIP)
installer="$(ls "$build_dir"/quorvex-config-*-win64.exe)"
zip="$(ls "$build_dir"/quorvex-config-*-win64.zip)"

# One X display for everything Wine does from here on: Wine's desktop is
# made on the display of the prefix's first program.
display_file="$(mktemp)"
Xvfb -displayfd 3 -screen 0 1280x1024x24 3>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb"' EXIT
for _ in $(seq 100); do
    [ -s "$display_file" ] && break
    sleep 0.1
done
DISPLAY=":$(cat "$display_file")"
export DISPLAY
unset QT_QPA_PLATFORM

new_prefix "$build_dir/wine-install"
# Qt sends its messages to the debugger where no console is attached, and
# under Wine each of those stalls the program: they go to standard error.
wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f
install_dir="$WINEPREFIX/drive_c/Program Files/Quorvex Config"
wine "$installer" /S
[ -f "$install_dir/quorvex-config.exe" ] || { echo "the installer put no quorvex-config.exe in $install_dir" >&2; exit 1; }

# The .zip holds the same files as the installed folder (but the uninstaller).
diff <(cd "$install_dir" && find . -type f ! -name Uninstall.exe | sed 's|^\./||' | sort) \
     <(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort)

version="$(wine "$install_dir/quorvex-cli.exe" --version | tr -d '\r')"
echo "   installed quorvex-cli.exe --version: $version"
[[ "$version" == *2.0* ]] || { echo "unexpected version text: $version" >&2; exit 1; }

# The installed console, started from an empty folder, shows its window.
work="$(mktemp -d)"
(cd "$work" && wine "$install_dir/quorvex-config.exe" >/dev/null 2>&1) &
console=$!
shown=""
for _ in $(seq 600); do
    if [ -n "$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1)" ]; then
        shown=yes
        break
    fi
    kill -0 "$console" 2>/dev/null || break
    sleep 0.2
done
if [ -n "$shown" ] && [ -n "${QC_WINDOWS_SCREENSHOT:-}" ]; then
    sleep 3
    import -window root "$QC_WINDOWS_SCREENSHOT"
fi
wineserver --kill
wait "$console" || true
rm -rf "$work"
[ -n "$shown" ] || { echo "the installed console showed no window titled $title within 120 s" >&2; exit 1; }
echo "   the installed console showed \"$title\""

wine "$install_dir/Uninstall.exe" /S
# The uninstaller runs from a copy of itself and may still be finishing.
for _ in $(seq 150); do
    [ -z "$(find "$install_dir" -type f 2>/dev/null)" ] && break
    sleep 0.2
done
if [ -n "$(find "$install_dir" -type f 2>/dev/null)" ]; then
    echo "the uninstaller left files behind:" >&2
    find "$install_dir" -type f >&2
    exit 1
fi
echo "== Windows stage passed: $(basename "$installer") and $(basename "$zip") installed, run and removed"
