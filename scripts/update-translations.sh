#!/usr/bin/env bash
# Brings window/translations/quorvex_zh_CN.ts in step with the sources: lupdate
# adds every new text of the window (and the names the engine's layers mark for
# it) as unfinished and drops the texts that are gone. Then translate the
# unfinished ones in Qt Linguist (linguist, from qttools5-dev-tools or
# qt6-tools-dev-tools) or any .ts editor; the test suite's translations test
# fails while one is left. LUPDATE names the lupdate to use.
set -euo pipefail
source "$(dirname "$0")/common.sh"

lupdate="${LUPDATE:-}"
if [ -z "$lupdate" ]; then
    for candidate in /usr/lib/qt6/bin/lupdate /usr/lib/qt5/bin/lupdate; do
        [ -x "$candidate" ] && { lupdate="$candidate"; break; }
    done
fi
[ -n "$lupdate" ] || { echo "error: no lupdate; install qt6-l10n-tools or qttools5-dev-tools" >&2; exit 1; }

cd "$QC_ROOT"
"$lupdate" -locations none -no-obsolete -source-language en -target-language zh_CN \
    window protocol app -ts window/translations/quorvex_zh_CN.ts
