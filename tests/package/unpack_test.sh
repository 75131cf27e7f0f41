#!/usr/bin/env bash
# The Debian package as a user gets it: built with CPack from the build folder, its file list and
# dependencies checked, unpacked with dpkg-deb and its kestrin-cli run on the embedded sample; and
# `cmake --install` below a prefix puts the same files in place.
#   unpack_test.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1
source=$2
version=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack could not build the package"; }
debs=("$work"/out/kestrin_"$version"_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no kestrin_${version}_<arch>.deb in $(ls "$work/out")"
deb=${debs[0]}

expected="usr/bin/kestrin
usr/bin/kestrin-cli
usr/share/applications/kestrin.desktop
usr/share/doc/kestrin/README.md
usr/share/doc/kestrin/changelog.gz
usr/share/doc/kestrin/copyright
usr/share/icons/hicolor/scalable/apps/kestrin.svg
usr/share/man/man1/kestrin-cli.1.gz
usr/share/man/man1/kestrin.1.gz"
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort)
[ "$files" = "$expected" ] || fail "the package holds:
$files
expected:
$expected"

[ "$(dpkg-deb -f "$deb" Package)" = kestrin ] || fail "package name"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins libc6; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
        fail "Depends lacks $needed: $depends"
done

root="$work/root"
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/kestrin" ] && [ -x "$root/usr/bin/kestrin-cli" ] || fail "programs not executable"
desktop-file-validate "$root/usr/share/applications/kestrin.desktop" || fail "desktop entry invalid"
grep -qx 'Exec=kestrin %f' "$root/usr/share/applications/kestrin.desktop" || fail "desktop entry's Exec"
grep -q '<svg' "$root/usr/share/icons/hicolor/scalable/apps/kestrin.svg" || fail "icon is not SVG"
for page in kestrin kestrin-cli; do
    [[ $(zcat "$root/usr/share/man/man1/$page.1.gz" | sed -n 1p) == ".TH ${page^^} 1 "*"\"Kestrin $version\""* ]] ||
        fail "manual page $page has no title line with the version"
done

[[ $(zcat "$root/usr/share/doc/kestrin/changelog.gz" | sed -n 1p) == "kestrin ($version) "* ]] ||
    fail "the changelog's first entry is not for $version"

cli="$root/usr/bin/kestrin-cli"
"$cli" --version | grep -qE "^kestrin-cli $version( \(commit [0-9a-f]+(-dirty)?\))?$" ||
    fail "--version printed: $("$cli" --version)"
"$root/usr/bin/kestrin" --help | grep -q '^Usage: kestrin' || fail "kestrin --help"

# The unpacked kestrin-cli on the sample, with its own folders so nothing of the user's is touched.
mkdir -p "$work/tmp" "$work/data"
sample="$work/demo-app"
cp -r "$source/samples/demo-app" "$sample"
run() { TMPDIR="$work/tmp" APPDATA="$work/data" "$cli" "$@"; }
run analyze "$sample" --save > "$work/analyze.txt" 2> "$work/analyze.err" ||
    { cat "$work/analyze.err" >&2; fail "analyze exited $?"; }
grep -q '没有错误发生' "$work/analyze.txt" || fail "analyze output: $(cat "$work/analyze.txt")"
run show "$sample" com.kestrin.demo.MainActivity > "$work/show.txt" || fail "show exited $?"
grep -q 'class MainActivity' "$work/show.txt" || fail "show printed no pseudo-source: $(head "$work/show.txt")"

# make install's files are the package's.
cmake --install "$build" --prefix "$work/prefix" > /dev/null
installed=$(cd "$work/prefix" && find . -type f | sed 's|^\./|usr/|' | sort)
[ "$installed" = "$expected" ] || fail "cmake --install put in place:
$installed"
echo "package: $(basename "$deb"), $(wc -l <<< "$files") files, runs"
