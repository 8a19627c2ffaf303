#!/usr/bin/env bash
# The Windows stage of scripts/test.sh, on this Linux machine:
#   1. Qt for Windows: the packed one of $QC_WINDOWS_QT_ARCHIVE (default
#      ../shared/toolchains/qt-6.4.2-mingw-w64.tar.xz beside the checkout),
#      checked against its SHA-256, unless the cache of
#      scripts/windows-toolchain.sh holds one built after it was packed or
#      unpacked from it already; with neither, built here (about 80 minutes
#      on two cores). One that differs from what scripts/windows-toolchain.sh
#      builds now is used with a warning that names the differences (also
#      in BUILD_DIR/toolchain-differences.txt), never built afresh here.
#      FFmpeg for Windows, for the stream preview: built by that script
#      into its own cache where it is missing or out of date (a minute or
#      two on two cores), taken from there otherwise.
#   2. The cross build (preset windows) into BUILD_DIR, and every test under
#      Wine, with CTest.
#   3. The installer and the portable .zip (CPack: NSIS and ZIP). The
#      installer runs silently under Wine; the programs must carry their
#      version resource, Qt's Chinese catalogue must be in translations/,
#      the Start-menu link must start the console in the user's Documents
#      folder, Add/Remove Programs must list the console; the installed
#      console, started from that link, must show its window, the installed
#      quorvex-cli.exe must print its version, the .zip must hold the same
#      files, and a silent uninstall must leave nothing: no file in the
#      install folder, no link, no Add/Remove Programs entry.
# QC_WINDOWS_SCREENSHOT=FILE also saves a screenshot of the installed
# console's window as FILE (PNG).
#
#   scripts/windows-stage.sh [BUILD_DIR]     (default build-test-windows)
#   scripts/windows-stage.sh --toolchain-at-hand
#       exits 0 when Qt for Windows is built or packed already
set -euo pipefail
source "$(dirname "$0")/common.sh"

prefix="$(qc_windows_qt_prefix)"
packed="$(qc_windows_qt_archive)"
if [ "${1:-}" = --toolchain-at-hand ]; then
    [ -f "$prefix/.complete" ] || [ -f "$packed" ]
    exit
fi

build_dir="$(realpath -m "${1:-$QC_ROOT/build-test-windows}")"
title="Quorvex_Config_V2.0"
toolchain="$QC_ROOT/scripts/windows-toolchain.sh"

qc_install_packages "${QC_WINDOWS_PACKAGES[@]}" imagemagick
# The cache is newer than the archive when built here after the archive was
# packed; a cache unpacked from it names its SHA-256.
if [ -f "$packed" ] && ! { [ -f "$prefix/.complete" ] && { [ "$prefix/.complete" -nt "$packed" ] \
                                 || cmp -s "$packed.sha256" "$prefix/.unpacked-from"; }; }; then
    "$toolchain" --unpack "$packed"
fi
[ -f "$prefix/.complete" ] || "$toolchain"
echo "== Qt for Windows in $prefix: $(head -n 1 "$prefix/.complete")"
"$toolchain" --ffmpeg
# The tests find Qt's Chinese catalogue where the installed console does, in
# their Qt's translations folder; a Qt built from its sources has none, and
# the catalogue is the same for every system (Debian's qt6-translations-l10n).
mkdir -p "$prefix/translations"
cp /usr/share/qt6/translations/qtbase_zh_CN.qm "$prefix/translations/"

rm -rf "$build_dir"
mkdir -p "$build_dir"
"$toolchain" --differences > "$build_dir/toolchain-differences.txt"
if [ -s "$build_dir/toolchain-differences.txt" ]; then
    {
        echo "warning: the Qt for Windows used differs from what scripts/windows-toolchain.sh builds now:"
        sed 's/^/           /' "$build_dir/toolchain-differences.txt"
        echo "         It is used as it is: a test run does not build Qt. A toolchain built afresh outside CI"
        echo "         (scripts/windows-toolchain.sh --pack FILE, placed in ../shared/toolchains/) ends this warning."
    } >&2
fi

echo "== cross build for Windows"
qc_configure windows "$build_dir"
qc_build "$build_dir"

# Wine prefixes of the build's own; Wine asks for no .NET or browser engine
# and makes no menu entries of this machine's user from the links.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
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
# The stream preview under Wine plays the camera of a Linux simulator built
# with one (QC_CAMERA_SIM, which scripts/test.sh names after its plain
# stage), on loopback; without it that test says it skipped.
camera_pid=""
if [ -x "${QC_CAMERA_SIM:-}" ]; then
    camera_log="$build_dir/camera-sim.log"
    "$QC_CAMERA_SIM" --camera --serial --serial-link "$build_dir/camera-sim-serial" > "$camera_log" 2>&1 &
    camera_pid=$!
    trap 'kill "$camera_pid" 2>/dev/null' EXIT
    for _ in $(seq 50); do
        grep -q '^camera: ' "$camera_log" && break
        sleep 0.1
    done
    QC_PREVIEW_CAMERA="$(sed -n 's/^camera: //p' "$camera_log")"
    [ -n "$QC_PREVIEW_CAMERA" ] || { cat "$camera_log" >&2; echo "error: the camera did not start" >&2; exit 1; }
    export QC_PREVIEW_CAMERA
    echo "== the preview under Wine plays $QC_PREVIEW_CAMERA"
fi
(cd "$build_dir" && ctest --output-on-failure --no-tests=error --parallel "${QC_JOBS:-2}")
if [ -n "$camera_pid" ]; then
    kill "$camera_pid"
    trap - EXIT
fi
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

# Wine links the user's Documents folder to the home folder: an empty one of
# the stage's own, where the console started from its link finds no
# start-up files of this machine's user.
export HOME="$build_dir/wine-home"
mkdir -p "$HOME"
new_prefix "$build_dir/wine-install"
# Qt sends its messages to the debugger where no console is attached, and
# under Wine each of those stalls the program: they go to standard error.
wine reg add 'HKCU\Environment' /v QT_FORCE_STDERR_LOGGING /d 1 /f
install_dir="$WINEPREFIX/drive_c/Program Files/Quorvex Config"
wine "$installer" /S
[ -f "$install_dir/quorvex-config.exe" ] || { echo "the installer put no quorvex-config.exe in $install_dir" >&2; exit 1; }
fail() { echo "$*" >&2; exit 1; }

# The .zip holds the same files as the installed folder (but the uninstaller).
diff <(cd "$install_dir" && find . -type f ! -name Uninstall.exe | sed 's|^\./||' | sort) \
     <(unzip -Z1 "$zip" | grep -v '/$' | sed 's|^[^/]*/||' | sort)

# version_field EXE NAME: a value of the program's version resource, whose
# names and values are UTF-16 strings one after the other.
version_field() {
    strings -el -n 2 "$1" | grep -A 1 -x "$2" | sed -n 2p
}
package_version="$(basename "$installer" -win64.exe)"
package_version="${package_version#quorvex-config-}"
for program in quorvex-config quorvex-cli gimbal-sim; do
    exe="$install_dir/$program.exe"
    resource="$(version_field "$exe" ProductName), $(version_field "$exe" ProductVersion), $(version_field "$exe" CompanyName)"
    [ "$resource" = "Quorvex Config, $package_version, Quorvex" ] \
        || fail "$program.exe's version resource names '$resource', not 'Quorvex Config, $package_version, Quorvex'"
done
echo "   each program's version resource: Quorvex Config $package_version, Quorvex"
[ -f "$install_dir/translations/qtbase_zh_CN.qm" ] || fail "no translations/qtbase_zh_CN.qm in $install_dir"

# Add/Remove Programs lists what the registry's Uninstall key holds, for all
# users (the installer runs as an administrator) or for the one installing;
# CPack names the key after the install folder.
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Quorvex Config'
uninstall_field() {
    local root
    for root in HKLM HKCU; do
        wine reg query "$root\\$uninstall_key" /v "$1" 2>/dev/null | tr -d '\r' \
            | sed -n "s/^ *$1 *REG_[A-Z_]* *//p" | grep . && return 0
    done
    return 1
}
entry="$(uninstall_field DisplayName || true), $(uninstall_field Publisher || true)"
[ "$entry" = "Quorvex Config $package_version, Quorvex" ] \
    || fail "Add/Remove Programs lists '$entry', not 'Quorvex Config $package_version, Quorvex'"
uninstall_field UninstallString | grep -F 'Quorvex Config\Uninstall.exe' >/dev/null \
    || fail "the Add/Remove Programs entry does not uninstall with $install_dir/Uninstall.exe"
echo "   Add/Remove Programs: $entry"

# The Start-menu link starts the installed console in the user's Documents
# folder: the link's strings name the program and that folder.
link="$(find "$WINEPREFIX/drive_c" -path '*/Start Menu/Programs/Quorvex Config/Quorvex Config.lnk' | head -n 1)"
[ -n "$link" ] || fail "the installer made no Start-menu link 'Quorvex Config'"
documents="$(wine cmd /c echo '%USERPROFILE%' | tr -d '\r')\\Documents"
{ strings -a "$link"; strings -el "$link"; } | grep -iF 'Quorvex Config\quorvex-config.exe' >/dev/null \
    || fail "the Start-menu link does not start $install_dir/quorvex-config.exe"
strings -el "$link" | grep -ixF "$documents" >/dev/null || fail "the Start-menu link does not start in $documents"
echo "   Start-menu link: quorvex-config.exe in $documents"

version="$(wine "$install_dir/quorvex-cli.exe" --version | tr -d '\r')"
echo "   installed quorvex-cli.exe --version: $version"
[[ "$version" == *"$package_version"* ]] || fail "unexpected version text: $version"

# The installed console, started from its Start-menu link, shows its window.
# Started through a link, it is not start's child: start returns at once.
wine start /unix "$link" >/dev/null 2>&1
shown=""
for _ in $(seq 600); do
    if [ -n "$(xdotool search --name "^$title\$" 2>/dev/null | head -n 1)" ]; then
        shown=yes
        break
    fi
    pgrep -f 'Quorvex Config.quorvex-config\.exe' >/dev/null || break
    sleep 0.2
done
if [ -n "$shown" ] && [ -n "${QC_WINDOWS_SCREENSHOT:-}" ]; then
    sleep 3
    import -window root "$QC_WINDOWS_SCREENSHOT"
fi
wineserver --kill
[ -n "$shown" ] || fail "the installed console, started from its link, showed no window titled $title within 120 s"
echo "   the installed console, started from its Start-menu link, showed \"$title\""

wine "$install_dir/Uninstall.exe" /S
# The uninstaller runs from a copy of itself and may still be finishing.
for _ in $(seq 150); do
    [ -z "$(find "$install_dir" -type f 2>/dev/null)" ] && [ ! -e "$link" ] && break
    sleep 0.2
done
if [ -n "$(find "$install_dir" -type f 2>/dev/null)" ]; then
    echo "the uninstaller left files behind:" >&2
    find "$install_dir" -type f >&2
    exit 1
fi
[ ! -e "$link" ] || fail "the uninstaller left the Start-menu link $link"
! uninstall_field DisplayName >/dev/null || fail "the uninstaller left the Add/Remove Programs entry"
echo "== Windows stage passed: $(basename "$installer") and $(basename "$zip") installed, run and removed"
