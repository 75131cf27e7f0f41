#!/usr/bin/env bash
# Usage: scripts/screenshot.sh OUTDIR
# Runs the window under a virtual X server on the embedded sample and saves what a user sees as PNG
# files in OUTDIR: after the run, with the File menu open, with a class selected, with a follow result,
# with the pseudo-source and smali panes in step on a statement, with a name's full name shown, and in
# English with its View menu open.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "Usage: $0 OUTDIR" >&2
    exit 1
fi
out=$1
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target kestrin-screenshots

# Own folders for the saved analyses and translated files, so the pictures never show an old run.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
HOME="$work" TMPDIR="$work" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" \
    xvfb-run --auto-servernum --server-args="-screen 0 1280x800x24" \
    build/release/bin/kestrin-screenshots "$out" samples/demo-app
