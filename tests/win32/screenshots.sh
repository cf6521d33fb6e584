#!/usr/bin/env bash
# Takes the pictures of the Windows program as a user meets it: runs the screenshot tests of
# the Windows user-interface tests in a Wine virtual desktop of its own (so that the frames
# and captions are drawn and no other test's window is in the picture) and turns their BMP
# files into PNG files in the screenshot folder. The pictures of real runs: select,
# conditions (K1 with the proposed name), save-dialog, progress (a real export) and
# closing-message (a run not launched); those of the dialog's template and the progress bar:
# template-conditions, template-progress.
# Usage: screenshots.sh TEST.exe FOLDER EMULATOR...
set -euo pipefail
program="$1"
folder="$2"
shift 2
names=(select conditions save-dialog progress closing-message template-conditions
    template-progress)
mkdir -p "$folder"
for name in "${names[@]}"; do
    rm -f "$folder/$name.bmp" "$folder/$name.png"
done
# Wine sees the host's root as drive Z:.
windows_folder="Z:$(printf '%s' "$folder" | tr / '\\')"
KAV_SCREENSHOT_DIR="$windows_folder" "$@" explorer /desktop=kavshots,800x600 \
    "$program" --gtest_filter=HostRunTest.Screenshots:Win32UiTest.Screenshots
for name in "${names[@]}"; do
    if [ ! -s "$folder/$name.bmp" ]; then
        echo "screenshots: $folder/$name.bmp was not written" >&2
        exit 1
    fi
    convert "$folder/$name.bmp" "$folder/$name.png"
    rm -f "$folder/$name.bmp"
    # A picture of one colour is a desktop without the window.
    colours="$(identify -format '%k' "$folder/$name.png")"
    if [ "$colours" -lt 8 ]; then
        echo "screenshots: $folder/$name.png shows no window ($colours colours)" >&2
        exit 1
    fi
    echo "screenshots: $folder/$name.png"
done
