#!/usr/bin/env bash
# The English translation is complete: scanning the sources as the build's update_translations does
# gives exactly the committed .ts file (no text added or dropped since it was last brought up to
# date), and every text in it is translated.
#   translations_test.sh LUPDATE TS_FILE SOURCE_DIR LUPDATE_OPTIONS...
set -euo pipefail
lupdate=$1
ts=$2
sources=$3
shift 3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$ts" "$work/kestrin_en.ts"
"$lupdate" "$@" -extensions cpp,h "$sources" -ts "$work/kestrin_en.ts" > "$work/lupdate.log" 2>&1 ||
    { cat "$work/lupdate.log" >&2; echo "FAIL: lupdate failed" >&2; exit 1; }
if ! diff -u "$ts" "$work/kestrin_en.ts" >&2; then
    echo "FAIL: the sources' texts differ from $ts; run the update_translations target and translate" >&2
    exit 1
fi
if grep -n 'type="unfinished"\|<translation/>\|<translation></translation>' "$ts" >&2; then
    echo "FAIL: texts above are not translated in $ts" >&2
    exit 1
fi
echo "translations: $(grep -c '<message>' "$ts") texts, all translated"
