#!/usr/bin/env bash
# The Linux installation as a user gets it: `cmake --install BUILD --prefix P` into a
# temporary prefix, the layout of the usual folders, every installed tool's --version, and a
# run of the installed programs (kavjet makes a database, kavbatch exports it, the component
# through the installed host writes the same file); then the Debian package CPack makes: its
# files under /usr and /etc, its configuration kept as a conffile, its dependencies.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR VERSION [deb]
set -euo pipefail
build="$1"
source="$2"
version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() {
    echo "install_test: $*" >&2
    exit 1
}

if [ "${4:-}" = deb ]; then
    cpack --config "$build/CPackConfig.cmake" -B "$work/dist" >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log" >&2; fail "cpack failed"; }
    deb="$work/dist/kavhjn-g_${version}_amd64.deb"
    [ -f "$deb" ] || fail "no $deb: $(ls "$work/dist")"
    dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
    for f in /usr/bin/kavbatch /usr/bin/kavjet /usr/bin/kavhjn_g /usr/bin/kavreport \
        /usr/libexec/kavhjn_g/kavhjn_g /usr/libexec/kavhjn_g/DA12.EXE \
        /usr/libexec/kavhjn_g/SUPPORT.INF /usr/libexec/kavhjn_g/kavhjn_g.ini \
        /etc/kavhjn_g/kavhjn_g.ini /usr/share/kavhjn_g/kavhjn_g.xsd \
        /usr/share/doc/kavhjn_g/NOTICES /usr/share/doc/kavhjn_g/manual-ja.md; do
        grep -qx "$f" "$work/files" || fail "the package lacks $f"
    done
    grep -q '^/usr/etc' "$work/files" && fail "configuration under /usr/etc"
    dpkg-deb -e "$deb" "$work/control"
    grep -qx /etc/kavhjn_g/kavhjn_g.ini "$work/control/conffiles" || fail "no conffile"
    depends="$(dpkg-deb -f "$deb" Depends)"
    for lib in libsqlite3-0 libxml2; do
        grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
    done
    # The package's programs run from its tree, their configuration through its link.
    dpkg-deb -x "$deb" "$work/root"
    [ "$("$work/root/usr/bin/kavbatch" --version)" = "kavbatch $version" ] ||
        fail "the packaged kavbatch does not run"
    [ -e "$work/root/usr/libexec/kavhjn_g/kavhjn_g.ini" ] || fail "the configuration link is broken"
    echo "install_test: $deb"
    exit 0
fi

prefix="$work/prefix with 空白"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "cmake --install failed"; }
for f in bin/kavhjn_g bin/kavjet bin/kavbatch bin/kavreport etc/kavhjn_g/kavhjn_g.ini \
    share/kavhjn_g/kavhjn_g.xsd share/doc/kavhjn_g/NOTICES share/doc/kavhjn_g/README.md \
    share/doc/kavhjn_g/manual-ja.md libexec/kavhjn_g/DA12.EXE libexec/kavhjn_g/VA12.EXE \
    libexec/kavhjn_g/SUPPORT.INF libexec/kavhjn_g/ValdoDef.ini libexec/kavhjn_g/kavhjn_g.ini \
    libexec/kavhjn_g/kavhjn_g.xsd; do
    [ -e "$prefix/$f" ] || fail "not installed: $f"
done
cmp -s "$prefix/libexec/kavhjn_g/kavhjn_g.ini" "$source/data/prog/kavhjn_g.ini" ||
    fail "the program folder's configuration is not the installed one"
for tool in kavhjn_g kavjet kavbatch kavreport; do
    got="$("$prefix/bin/$tool" --version)"
    [ "$got" = "$tool $version" ] || fail "$tool --version says '$got'"
done
grep -q '^SQLite ' "$prefix/share/doc/kavhjn_g/NOTICES" || fail "NOTICES lacks SQLite"
grep -q '^libxml2 ' "$prefix/share/doc/kavhjn_g/NOTICES" || fail "NOTICES lacks libxml2"
grep -q '^JSON for Modern C++' "$prefix/share/doc/kavhjn_g/NOTICES" || fail "NOTICES lacks json"
grep -q 'NOTICE TEXT MISSING' "$prefix/share/doc/kavhjn_g/NOTICES" && fail "a licence is missing"

# The installed programs at work, with a home and runtime folder of their own.
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
db="$work/books.db"
"$prefix/bin/kavjet" create "$db" >/dev/null || fail "kavjet create"
"$prefix/bin/kavjet" import "$db" "$source/data/sample/K1.json" "$source/data/sample/P1.json" \
    >/dev/null || fail "kavjet import"
status=0
"$prefix/bin/kavbatch" "$db" "$work/out" >"$work/batch.out" 2>&1 || status=$?
[ "$status" = 1 ] || { cat "$work/batch.out" >&2; fail "kavbatch exit $status, not 1 (P1 skipped)"; }
batched="$work/out/法人税(減価償却用)_株式会社みどり農園_2023.xml"
[ -s "$batched" ] || fail "kavbatch wrote no file for K1"
"$prefix/bin/kavjet" check "$batched" >/dev/null || fail "the batch's file is not valid"
printf 'select K1\nedit %s\nexecute\nok\n' "$work/K1.xml" >"$work/answers"
KAVHJN_UI=script KAVHJN_SCRIPT="$work/answers" KAVHJN_DB="$db" \
    "$prefix/libexec/kavhjn_g/DA12.EXE" </dev/null >"$work/host.out" 2>&1 ||
    { cat "$work/host.out" >&2; fail "the installed component did not write"; }
cmp -s "$work/K1.xml" "$batched" || fail "the component's file and the batch's differ"
echo "install_test: installed into $prefix and ran"
