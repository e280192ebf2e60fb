#!/usr/bin/env bash
# Both pages of the settings window ("Setup Menu", "Parameter Menu")
# connected to the simulated device, as PNG files: offscreen, and under Xvfb
# with the fonts as installed when xvfb-run is there. Compare two folders
# with `compare -metric AE` (ImageMagick): the rows' look is unchanged when
# every picture differs in 0 pixels.
#
#   page-screenshots.sh BUILD_TREE DIR
#
# writes DIR/offscreen/{setup,parameter}.png and DIR/xvfb/{setup,parameter}.png.
set -euo pipefail

helper=$(realpath "$1")/tests/settings/settings_page_screenshots
out=$(realpath -m "$2")
[ -x "$helper" ] || { echo "no $helper: build the target settings_page_screenshots" >&2; exit 1; }

# The in-process device keeps its port map in a runtime folder of its own.
ZORVIK_PAGE_SCREENSHOTS="$out/offscreen" QT_QPA_PLATFORM=offscreen "$helper"
if command -v xvfb-run >/dev/null; then
    # The X connection's own allocations are not the window's leaks.
    ZORVIK_PAGE_SCREENSHOTS="$out/xvfb" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
        xvfb-run -a -s "-screen 0 1280x1024x24" "$helper"
else
    echo "xvfb-run not installed: offscreen pictures only" >&2
fi
echo "pictures in $out"
