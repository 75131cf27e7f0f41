#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own, or when Qt is included
# below the window layer. Usage: check-layers.sh <src-dir>
set -uo pipefail
src=${1:?usage: check-layers.sh <src-dir>}

rank() {
    case "$1" in
    platform) echo 0 ;;
    foundation) echo 1 ;;
    serial) echo 2 ;;
    smali | code) echo 3 ;;
    decompiler) echo 4 ;;
    app) echo 5 ;;
    gui | cli) echo 6 ;;
    *) echo -1 ;;
    esac
}

status=0
while IFS= read -r file; do
    layer=${file#"$src"/}
    layer=${layer%%/*}
    own=$(rank "$layer")
    while IFS= read -r line; do
        inc=$(sed -E 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"]+)".*/\1/' <<<"$line")
        target=${inc%%/*}
        [ "$target" = "$inc" ] && continue # a header of the same folder
        theirs=$(rank "$target")
        [ "$theirs" -lt 0 ] && continue
        ok=1
        if [ "$target" != "$layer" ]; then
            [ "$theirs" -ge "$own" ] && ok=0
            # The code model shares only the smali vocabulary; the smali model never sees the code model.
            [ "$layer" = code ] && [ "$target" = smali ] && [ "$inc" = smali/unitSmaliCommonFunc.h ] && ok=1
            [ "$layer" = gui ] && [ "$target" = cli ] && ok=0
            [ "$layer" = cli ] && [ "$target" = gui ] && ok=0
        fi
        if [ $ok -eq 0 ]; then
            echo "layering: $file includes \"$inc\" from a layer it may not use" >&2
            status=1
        fi
    done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file")
    if [ "$layer" != gui ] && grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
        echo "layering: $file includes Qt below the window layer" >&2
        status=1
    fi
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \))

[ $status -eq 0 ] && echo "layering: ok"
exit $status
