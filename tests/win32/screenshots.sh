#!/usr/bin/env bash
# Takes the pictures of the conditions dialog and of the progress window: runs the screenshot
# test of the Windows user-interface tests in a Wine virtual desktop of its own (so that the
# frames and captions are drawn and no other test's window is in the picture) and turns its
# BMP files into PNG files in the screenshot folder.
# Usage: screenshots.sh TEST.exe FOLDER EMULATOR...
set -euo pipefail
program="$1"
folder="$2"
shift 2
mkdir -p "$folder"
rm -f "$folder"/conditions.* "$folder"/progress.*
# Wine sees the host's root as drive Z:.
windows_folder="Z:$(printf '%s' "$folder" | tr / '\\')"
KAV_SCREENSHOT_DIR="$windows_folder" "$@" explorer /desktop=kavshots,800x600 \
    "$program" --gtest_filter=Win32UiTest.Screenshots
for name in conditions progress; do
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
