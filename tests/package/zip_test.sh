#!/usr/bin/env bash
# The Windows package as a user gets it: the zip holds exactly the files its one folder is
# meant to hold, NOTICES.txt has the notices of everything linked in and no licence missing,
# every picture the guide shows is there, and the unpacked folder works: each program shows
# the package's version, and with the stand-in's files beside it the component exports a
# sample data set (script answers) that kavjet.exe judges valid.
# Usage: zip_test.sh ZIP VERSION SOURCE_DIR WINE_RUN
set -euo pipefail
zip="$1"
version="$2"
source="$3"
wine_run="$4"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "zip_test: $*" >&2
    exit 1
}
top="kavhjn_g-$version-win64"
[ "$(basename "$zip")" = "$top.zip" ] || fail "the zip is not named after the version: $zip"

# The listing, against what the package is meant to hold.
unzip -Z1 "$zip" | sed 's|/$||' | sort >"$work/listed"
{
    echo "$top"
    for f in kavhjn_g.exe kavjet.exe kavbatch.exe kavreport.exe kavhjn_g.ini kavhjn_g.xsd \
        manual-ja.md NOTICES.txt manual-ja standin standin/DA12.EXE standin/VA12.EXE \
        standin/SUPPORT.INF standin/ValdoDef.ini; do
        echo "$top/$f"
    done
    for picture in "$source"/docs/manual-ja/*.png; do
        echo "$top/manual-ja/$(basename "$picture")"
    done
} | sort >"$work/expected"
diff "$work/expected" "$work/listed" >&2 || fail "the zip's files are not the package's"
# No host program among the files copied beside the bookkeeping product.
grep -qix "$top/DA12.EXE" "$work/listed" && fail "DA12.EXE beside the component"

unzip -q "$zip" -d "$work"
folder="$work/$top"
for section in '^SQLite ' '^libxml2 ' '^JSON for Modern C++' '^MinGW-w64 runtime' \
    '^GCC runtime libraries'; do
    grep -q "$section" "$folder/NOTICES.txt" || fail "NOTICES.txt lacks $section"
done
grep -q 'NOTICE TEXT MISSING' "$folder/NOTICES.txt" && fail "a licence is missing"
for p in $(grep -o 'manual-ja/[A-Za-z0-9_-]*\.png' "$folder/manual-ja.md" | sort -u || true); do
    [ -s "$folder/$p" ] || fail "the guide shows $p, which the package lacks"
done

windows_path() {
    local p="${1//\//\\}"
    echo "Z:$p"
}
for exe in kavhjn_g kavjet kavbatch kavreport; do
    got="$("$wine_run" "$folder/$exe.exe" --version </dev/null | tr -d '\r')"
    [ "$got" = "$exe $version" ] || fail "$exe.exe --version says '$got'"
done
cp "$folder"/standin/* "$folder/"
db="$(windows_path "$work/books.db")"
"$wine_run" "$folder/kavjet.exe" create "$db" >/dev/null
"$wine_run" "$folder/kavjet.exe" import "$db" "$(windows_path "$source/data/sample/K2.json")" \
    >/dev/null
out="$(windows_path "$work/K2.xml")"
printf 'select K2\nedit %s\nexecute\nok\n' "$out" >"$work/answers"
KAVHJN_UI=script KAVHJN_SCRIPT="$(windows_path "$work/answers")" KAVHJN_DB="$db" \
    "$wine_run" "$folder/kavhjn_g.exe" </dev/null >/dev/null 2>&1 || true
[ -s "$work/K2.xml" ] || fail "the packaged component wrote no file"
"$wine_run" "$folder/kavjet.exe" check "$out" >/dev/null || fail "kavjet.exe refuses the file"
echo "zip_test: $zip"
