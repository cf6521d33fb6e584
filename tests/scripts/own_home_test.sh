#!/usr/bin/env bash
# The test stages' home of their own (scripts/lib/own-home.sh): a stage's runs see a home,
# XDG folders and a runtime folder of the stage's, what they write there leaves the user's
# files alone, and every change to the user's files of this program fails the stage and is
# named. Each case runs a stage as a user whose home is a folder of the test's.
# Usage: own_home_test.sh LIB
set -euo pipefail
lib="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAILED: $*" >&2
    failures=$((failures + 1))
}

# A fresh user: a settings file in the private folder and a documents folder.
make_user() {
    rm -rf "$work/user" "$work/stage"
    mkdir -p "$work/user/.config/Vorlane/DA12" "$work/user/Documents"
    echo "K1:/home/user/Documents/old.xml" > "$work/user/.config/Vorlane/DA12/DA12ToVD19_G.env"
}

# Runs the body as a stage of that user; its exit status, its error output in $work/err.
stage() {
    env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_DOCUMENTS_DIR -u XDG_RUNTIME_DIR \
        HOME="$work/user" LIB="$lib" STAGE="$work/stage" bash -c '
        set -euo pipefail
        . "$LIB"
        user="$HOME"
        user_files_guard demo
        own_home "$STAGE"
        '"$1" 2> "$work/err"
}

# The stage's own folders, and what it writes there, leave the user's files as they were.
make_user
if ! stage '
    [ "$HOME" = "$STAGE/home" ] && [ "$XDG_CONFIG_HOME" = "$STAGE/home/.config" ] &&
        [ "$XDG_DATA_HOME" = "$STAGE/home/.local/share" ] &&
        [ "$XDG_RUNTIME_DIR" = "$STAGE/runtime" ] && [ -z "${XDG_DOCUMENTS_DIR+set}" ] &&
        [ "$(stat -c %a "$XDG_RUNTIME_DIR")" = 700 ]
    mkdir -p "$XDG_CONFIG_HOME/Vorlane/DA12" "$HOME/Documents/Vorlane/DA12"
    echo "K2:/x.xml" > "$XDG_CONFIG_HOME/Vorlane/DA12/DA12ToVD19_G.env"
    : > "$HOME/Documents/法人税(減価償却用)_株式会社みどり農園_2023.xml"'; then
    fail "a stage writing only into its own home: $(cat "$work/err")"
fi

# Each change to the user's files fails the stage and names the file.
changes=(
    'echo "K2:/x.xml" >> "$user/.config/Vorlane/DA12/DA12ToVD19_G.env"|DA12ToVD19_G.env'
    'rm "$user/.config/Vorlane/DA12/DA12ToVD19_G.env"|DA12ToVD19_G.env'
    'mkdir -p "$user/Vorlane/DA12"; echo K1:x > "$user/Vorlane/DA12/DA12ToVD19_G.env"|Vorlane/DA12'
    'mkdir -p "$user/.local/share/Vorlane"; : > "$user/.local/share/Vorlane/VA12ToVD19_G.env"|VA12ToVD19_G.env'
    ': > "$user/Documents/法人税(減価償却用)_株式会社みどり農園_2023.xml"|株式会社みどり農園_2023.xml'
    'mkdir "$user/.wine"|Wine prefix'
)
for change in "${changes[@]}"; do
    make_user
    if stage "${change%|*}"; then
        fail "not noticed: ${change%|*}"
    elif ! grep -q "the user's own files were changed" "$work/err" ||
        ! grep -qF "${change#*|}" "$work/err"; then
        fail "not named: ${change%|*}: $(cat "$work/err")"
    fi
done

# A stage that fails for its own reasons keeps its status.
make_user
status=0
stage 'exit 3' || status=$?
[ "$status" -eq 3 ] || fail "a failing stage's status became $status"

[ "$failures" -eq 0 ] && echo "own-home: every case passed"
exit "$failures"
