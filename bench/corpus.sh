#!/usr/bin/env bash
# Whole-corpus timing: runs kestrin-cli over the real decoded application and, in the same run and on the same
# unpacked files, reads those files with cat, so the figures can be compared as ratios on a noisy machine.
#
# Usage: bench/corpus.sh [--keep DIR] [--scale]
#   --keep DIR   use DIR as the unpacked corpus instead of a throwaway folder: when DIR exists it is read as is
#                (either the decoded folder itself or the folder holding it); when it does not, the archive is
#                unpacked into it once and left there for the next run.
#   --scale      also time folders of 2x and 4x the corpus (copies under renamed packages) beside it, for how
#                time and memory grow with the input
# Environment:
#   KESTRIN_CLI         the command-line binary to time (default: build/release/bin/kestrin-cli)
#   KESTRIN_CLI_BEFORE  a second binary (an earlier build) whose analyze is timed in the same rounds, for a
#                       now/before ratio that the machine's load of the moment does not skew
#
# Peak memory is read from GNU time (`/usr/bin/time -v`); Debian's `time` package must be installed for it
# (scripts/install-deps.sh installs it). Without it that figure is skipped.
#
# A report, not a test: the script exits 0 whatever the figures are, 1 on bad usage or a missing binary.
set -euo pipefail

readonly ROUNDS=5

usage() {
    sed -n '5,14s/^# \{0,1\}//p' "${BASH_SOURCE[0]}"
}

say() { printf '%s\n' "$*" >&2; }

top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
archive="$(dirname "$top")/shared/corpus/settings_apk-debug.decoded.tar.xz"

keep=""
scale=""
while [ $# -gt 0 ]; do
    case "$1" in
    --scale)
        scale=1
        shift
        ;;
    --keep)
        if [ $# -lt 2 ] || [ -z "$2" ]; then
            say "corpus.sh: --keep needs a folder"
            usage >&2
            exit 1
        fi
        keep=$2
        shift 2
        ;;
    --keep=*)
        keep=${1#--keep=}
        [ -n "$keep" ] || {
            say "corpus.sh: --keep needs a folder"
            exit 1
        }
        shift
        ;;
    -h | --help)
        usage
        exit 0
        ;;
    *)
        say "corpus.sh: unknown argument '$1'"
        usage >&2
        exit 1
        ;;
    esac
done

if [ -z "$keep" ] || [ ! -e "$keep" ]; then
    if [ ! -f "$archive" ]; then
        echo "skipped: corpus archive not found at $archive (a clone without ../shared/corpus has none)"
        exit 0
    fi
fi

# executable VAR: the binary the environment variable VAR names, or exit 1 saying why. A bare name such
# as `true` is looked up on PATH (as a file: a shell builtin would time nothing real).
executable() {
    local name=$1 value=${!1} found
    case "$value" in
    */*) found=$value ;;
    *) found=$(type -P -- "$value" || true) ;;
    esac
    if [ -z "$found" ] || [ ! -x "$found" ] || [ -d "$found" ]; then
        say "corpus.sh: $name='$value' is not an executable file"
        exit 1
    fi
    printf '%s\n' "$found"
}

cli=$top/build/release/bin/kestrin-cli
if [ -n "${KESTRIN_CLI:-}" ]; then
    cli=$(executable KESTRIN_CLI) || exit 1
elif [ ! -x "$cli" ]; then
    say "corpus.sh: $cli not found; run 'make build' first (or point KESTRIN_CLI at a binary)"
    exit 1
fi

before=""
if [ -n "${KESTRIN_CLI_BEFORE:-}" ]; then
    before=$(executable KESTRIN_CLI_BEFORE) || exit 1
fi

# Everything this script writes lives in one throwaway folder: the unpacked corpus (unless --keep), the
# application-data folder the saved analysis goes to, and the temp folder translated sources are written below.
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrin-corpus.XXXXXX")
# shellcheck disable=SC2317 # called by the trap
cleanup() {
    if [ -n "${work:-}" ] && [ -d "$work" ]; then
        rm -rf -- "$work"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

mkdir -p "$work/appdata" "$work/tmp"
export APPDATA="$work/appdata"
export TMPDIR="$work/tmp"

unpack_into() {
    say "unpacking $(basename "$archive") into $1 ..."
    mkdir -p -- "$1"
    tar -xJf "$archive" -C "$1"
}

if [ -z "$keep" ]; then
    unpack_into "$work/corpus"
    base="$work/corpus"
else
    if [ ! -e "$keep" ]; then
        parent=$(cd "$(dirname -- "$keep")" 2>/dev/null && pwd) || {
            say "corpus.sh: the parent folder of '$keep' does not exist"
            exit 1
        }
        target="$parent/$(basename -- "$keep")"
        case "$target/" in
        "$top"/*)
            say "corpus.sh: refusing to unpack the corpus inside the repository ($target)"
            exit 1
            ;;
        esac
        unpack_into "$target"
    elif [ ! -d "$keep" ]; then
        say "corpus.sh: '$keep' is not a folder"
        exit 1
    fi
    base=$(cd -- "$keep" && pwd)
fi

# The archive holds one top folder; accept either it or the folder holding it.
corpus=$base
if [ ! -f "$corpus/apktool.yml" ] && [ -d "$base/settings_apk-debug" ]; then
    corpus="$base/settings_apk-debug"
fi

read -r smali_files smali_bytes < <(find "$corpus" -name '*.smali' -type f -printf '%s\n' |
    awk '{ n++; b += $1 } END { printf "%d %d\n", n, b }')
if [ "$smali_files" -eq 0 ]; then
    say "corpus.sh: no .smali files below $corpus"
    exit 1
fi

# shellcheck disable=SC2317 # called through time_into and untimed
cat_smali() {
    find "$corpus" -name '*.smali' -print0 | xargs -0 cat
}

# Exit codes 0 (done) and 3 (finished, some files reported errors) still time a whole run; anything else means
# the figures of that kind of run are not of an analysis, so its verdict is withheld and the report says why.
declare -A failed=()
failures=()
check_rc() {
    local kind=$1 rc=$2
    shift 2
    if [ "$kind" != cat ] && [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
        failed[$kind]=1
        local line="'$*' exited with $rc"
        local seen
        for seen in ${failures[@]+"${failures[@]}"}; do
            [ "$seen" = "$line" ] && return 0
        done
        failures+=("$line")
        say "warning: $line"
    fi
}

# time_into KIND ARRAY COMMAND...: runs the command with all output discarded and adds its wall-clock seconds
# to ARRAY.
time_into() {
    local kind=$1
    local -n samples=$2
    shift 2
    local t0 t1 rc=0
    t0=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || rc=$?
    t1=$(date +%s.%N)
    samples+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }')")
    check_rc "$kind" "$rc" "${@:2}"
}

# untimed KIND COMMAND...
untimed() {
    local kind=$1 rc=0
    shift
    "$@" >/dev/null 2>&1 || rc=$?
    check_rc "$kind" "$rc" "${@:2}"
}

median() {
    printf '%s\n' "$@" | sort -g |
        awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

spread() {
    printf '%s\n' "$@" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'
}

say "warming the cache ..."
untimed cat cat_smali
untimed default "$cli" analyze "$corpus"
untimed one "$cli" analyze "$corpus" --threads 1
untimed two "$cli" analyze "$corpus" --threads 2
[ -z "$before" ] || untimed before "$before" analyze "$corpus"

t_cat=()
t_default=()
t_one=()
t_two=()
t_again=()
t_before=()
# Every timed analysis writes its translated sources into a folder of its own, so each run pays for
# writing all of them new, as the first analysis of an application does; the folders are removed
# outside the timing.
fresh_tmp() {
    rm -rf "$work/tmp"
    mkdir -p "$work/tmp"
}
for ((round = 1; round <= ROUNDS; round++)); do
    say "round $round/$ROUNDS ..."
    time_into cat t_cat cat_smali
    fresh_tmp
    time_into default t_default "$cli" analyze "$corpus"
    # Analysing again with the code files of that run in place, as after apktool decoded the same
    # application again: the files whose text is the same are left as they are.
    time_into again t_again "$cli" analyze "$corpus"
    fresh_tmp
    time_into one t_one "$cli" analyze "$corpus" --threads 1
    fresh_tmp
    time_into two t_two "$cli" analyze "$corpus" --threads 2
    if [ -n "$before" ]; then
        fresh_tmp
        time_into before t_before "$before" analyze "$corpus"
    fi
done

rss_kb=""
if [ -x /usr/bin/time ]; then
    say "peak memory of one analyze ..."
    rc=0
    /usr/bin/time -v -o "$work/rss.txt" "$cli" analyze "$corpus" >/dev/null 2>&1 || rc=$?
    check_rc rss "$rc" analyze "$corpus"
    rss_kb=$(awk -F': *' '/Maximum resident set size/ { print $2 }' "$work/rss.txt")
else
    say "note: /usr/bin/time is missing (Debian package 'time'); peak memory is skipped"
fi

say "saving the analysis, then timing --load ..."
untimed load "$cli" analyze "$corpus" --save
untimed load "$cli" analyze "$corpus" --load
t_load=()
for ((round = 1; round <= ROUNDS; round++)); do
    time_into load t_load "$cli" analyze "$corpus" --load
done

# Reopening: show of one class with the saved analysis as it was saved (it is checked against the
# smali files, nothing is parsed), and after one smali file was written again (that file is parsed,
# the model resolved again and saved for the next command).
reopen_file=$(find "$corpus" -name '*.smali' -print -quit)
# shellcheck disable=SC2016 # awk's own variables
reopen_class=$(awk '/^\.class/ { d = $NF; sub(/^L/, "", d); sub(/;$/, "", d); gsub("/", ".", d); print d; exit }' \
    "$reopen_file")
# shellcheck disable=SC2317 # called through time_into
show_after_touch() {
    touch "$reopen_file"
    "$cli" show "$corpus" "$reopen_class"
}
say "timing reopening (show of $reopen_class) ..."
untimed reopen "$cli" show "$corpus" "$reopen_class"
t_reopen=()
t_reopen1=()
for ((round = 1; round <= ROUNDS; round++)); do
    time_into reopen t_reopen "$cli" show "$corpus" "$reopen_class"
    time_into reopen t_reopen1 show_after_touch
done
rss_reopen=""
if [ -x /usr/bin/time ]; then
    /usr/bin/time -v -o "$work/rss.txt" "$cli" show "$corpus" "$reopen_class" >/dev/null 2>&1 || true
    rss_reopen=$(awk -F': *' '/Maximum resident set size/ { printf "%.1f", $2 * 1024 / 1e6 }' "$work/rss.txt")
fi

# The full-text search and the export, each beside cat and GNU grep in the same rounds. The search
# is of a literal in the smali files (no analysis needed) and in both with the saved analysis and the
# pseudo-source text a first search keeps beside it; the first result is the first line read from
# its output (an upper bound: the output is written in blocks when it goes to a pipe).
readonly GREP_TEXT="getString"
first_line() {
    local t0 t1 line
    t0=$(date +%s.%N)
    {
        IFS= read -r line || true
        t1=$(date +%s.%N)
        cat >/dev/null
    } < <("$@" 2>/dev/null)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", b - a }'
}
# shellcheck disable=SC2317 # called through time_into
gnu_grep() {
    grep -rnF --include='*.smali' -- "$GREP_TEXT" "$corpus"
}
say "timing grep and export ..."
untimed grep "$cli" grep "$corpus" "$GREP_TEXT" --in both --load
t_grep=()
t_grep_both=()
t_grep_first=()
t_gnu_grep=()
t_export=()
t_export_java=()
t_cat2=()
for ((round = 1; round <= ROUNDS; round++)); do
    time_into cat t_cat2 cat_smali
    time_into gnugrep t_gnu_grep gnu_grep
    time_into grep t_grep "$cli" grep "$corpus" "$GREP_TEXT" --in smali
    time_into grep t_grep_both "$cli" grep "$corpus" "$GREP_TEXT" --in both --load
    t_grep_first+=("$(first_line "$cli" grep "$corpus" "$GREP_TEXT" --in both --load)")
    rm -rf "$work/export"
    time_into export t_export "$cli" export "$corpus" "$work/export" --load
    rm -rf "$work/export"
    time_into export t_export_java "$cli" export "$corpus" "$work/export" --load --java
done
rm -rf "$work/export"

m_cat=$(median "${t_cat[@]}")
m_default=$(median "${t_default[@]}")
m_one=$(median "${t_one[@]}")
m_load=$(median "${t_load[@]}")

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "n/a" }'
}

# verdict VALUE OP LIMIT [KIND...]: PASS when VALUE OP LIMIT holds (OP is <= or >=); n/a when a run of one
# of the KINDs the figure rests on did not finish.
verdict() {
    local value=$1 op=$2 limit=$3 kind
    shift 3
    for kind in "$@"; do
        if [ -n "${failed[$kind]:-}" ]; then
            echo "n/a (run failed)"
            return 0
        fi
    done
    awk -v v="$value" -v op="$op" -v lim="$limit" 'BEGIN {
        if (v == "n/a" || v == "") { print "n/a"; exit }
        ok = (op == "<=") ? (v + 0 <= lim + 0) : (v + 0 >= lim + 0)
        print ok ? "PASS" : "FAIL"
    }'
}

r_cat=$(ratio "$m_default" "$m_cat")
r_threads=$(ratio "$m_one" "$m_default")
# Memory and size in MB of 10^6 bytes; GNU time reports KiB.
smali_mb=$(awk -v b="$smali_bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
if [ -n "$rss_kb" ]; then
    rss_mb=$(awk -v k="$rss_kb" 'BEGIN { printf "%.1f", k * 1024 / 1e6 }')
else
    rss_mb=""
fi

line() { printf '  %-24s %8s s   (%s s)\n' "$1" "$(awk -v x="$2" 'BEGIN { printf "%.3f", x }')" "$3"; }
check() { printf '  %-18s %10s   target %-9s %s\n' "$1" "$2" "$3" "$4"; }
# check_time NAME SECONDS LIMIT KIND...: a time that must be at most LIMIT seconds.
check_time() {
    local name=$1 value=$2 limit=$3
    shift 3
    check "$name" "$(awk -v x="$value" 'BEGIN { printf "%.3f s", x }')" "<= $limit s" "$(verdict "$value" "<=" "$limit" "$@")"
}

echo "Kestrin whole-corpus timing"
echo "  corpus   $corpus"
echo "  cli      $cli"
[ -z "$before" ] || echo "  before   $before"
echo "  smali    $smali_files files, $smali_mb MB"
echo "  cpus     $(nproc)"
echo "  rounds   $ROUNDS, alternated; median (min-max)"
echo
line "cat (every .smali)" "$m_cat" "$(spread "${t_cat[@]}")"
line "analyze" "$m_default" "$(spread "${t_default[@]}")"
line "analyze --threads 1" "$m_one" "$(spread "${t_one[@]}")"
line "analyze --threads 2" "$(median "${t_two[@]}")" "$(spread "${t_two[@]}")"
line "analyze again" "$(median "${t_again[@]}")" "$(spread "${t_again[@]}")"
line "analyze --load" "$m_load" "$(spread "${t_load[@]}")"
if [ -n "$before" ]; then
    m_before=$(median "${t_before[@]}")
    line "analyze (before)" "$m_before" "$(spread "${t_before[@]}")"
fi
line "show (reopen)" "$(median "${t_reopen[@]}")" "$(spread "${t_reopen[@]}")"
line "show (1 file changed)" "$(median "${t_reopen1[@]}")" "$(spread "${t_reopen1[@]}")"
[ -z "$rss_reopen" ] || printf '  %-24s %8s MB\n' "peak RSS (reopen)" "$rss_reopen"
line "cat (again, for grep)" "$(median "${t_cat2[@]}")" "$(spread "${t_cat2[@]}")"
line "grep -rnF (GNU)" "$(median "${t_gnu_grep[@]}")" "$(spread "${t_gnu_grep[@]}")"
line "grep --in smali" "$(median "${t_grep[@]}")" "$(spread "${t_grep[@]}")"
line "grep --in both --load" "$(median "${t_grep_both[@]}")" "$(spread "${t_grep_both[@]}")"
line "  its first line" "$(median "${t_grep_first[@]}")" "$(spread "${t_grep_first[@]}")"
line "export --load" "$(median "${t_export[@]}")" "$(spread "${t_export[@]}")"
line "export --load --java" "$(median "${t_export_java[@]}")" "$(spread "${t_export_java[@]}")"
if [ -n "$rss_mb" ]; then
    printf '  %-24s %8s MB\n' "peak RSS (analyze)" "$rss_mb"
else
    printf '  %-24s %8s\n' "peak RSS (analyze)" "skipped (/usr/bin/time missing)"
fi
echo
check "analyze/cat" "$r_cat" "<= 2" "$(verdict "$r_cat" "<=" 2 default)"
check "threads1/default" "$r_threads" "-" ""
r_two=$(ratio "$m_one" "$(median "${t_two[@]}")")
check "threads1/threads2" "$r_two" ">= 1.6" "$(verdict "$r_two" ">=" 1.6 one two)"
check_time "--load" "$m_load" 1 load
if [ -n "$rss_mb" ]; then
    check "peak RSS" "$rss_mb MB" "<= 400 MB" "$(verdict "$rss_mb" "<=" 400 rss)"
else
    check "peak RSS" "-" "<= 400 MB" "skipped"
fi
m_reopen=$(median "${t_reopen[@]}")
m_reopen1=$(median "${t_reopen1[@]}")
check_time "reopen" "$m_reopen" 0.3 reopen
check_time "reopen, 1 changed" "$m_reopen1" 0.5 reopen
m_grep_both=$(median "${t_grep_both[@]}")
m_grep_first=$(median "${t_grep_first[@]}")
check_time "grep both (literal)" "$m_grep_both" 0.5 grep
check_time "grep first line" "$m_grep_first" 0.1 grep
check "grep smali/GNU" "$(ratio "$(median "${t_grep[@]}")" "$(median "${t_gnu_grep[@]}")")" "-" ""
# The export's own work is its time less the loading it starts with, against the whole run it exports.
r_export=$(awk -v e="$(median "${t_export[@]}")" -v l="$m_load" -v a="$m_default" \
    'BEGIN { if (a > 0) printf "%.2f", (e - l) / a; else print "n/a" }')
check "export/analyze" "$r_export" "<= 0.5" "$(verdict "$r_export" "<=" 0.5 export load default)"
check "export --java/export" "$(ratio "$(median "${t_export_java[@]}")" "$(median "${t_export[@]}")")" "-" ""
if [ -n "$before" ]; then
    r_before=$(ratio "$m_default" "$m_before")
    check "analyze now/before" "$r_before" "<= 1.10" "$(verdict "$r_before" "<=" 1.10 default before)"
fi
if [ -n "$scale" ]; then
    # The classes the corpus defines, as their descriptors' inner part ("com/a/B").
    # shellcheck disable=SC2016 # awk's own variables
    find "$corpus" -name '*.smali' -print0 | xargs -0 awk 'FNR == 1 && /^\.class/ {
        d = $NF; sub(/^L/, "", d); sub(/;$/, "", d); print d; nextfile }' >"$work/classes.txt"
    # Copy K of the corpus: every smali folder's classes moved into a package kcopyK, and every descriptor of
    # a class the corpus defines renamed to match, so the copy is the corpus again under other names; the
    # framework's types (java/, android/app/, dalvik/annotation/, ...) stay as they are.
    make_copy() {
        local k=$1 d
        mkdir -p "$work/copy$k"
        for d in "$corpus"/smali*/; do
            d=$(basename "$d")
            mkdir -p "$work/copy$k/$d"
            cp -r "$corpus/$d/." "$work/copy$k/$d/kcopy$k"
        done
        # shellcheck disable=SC2016 # perl's own variables
        find "$work/copy$k" -name '*.smali' -print0 |
            CLASSES="$work/classes.txt" COPY="kcopy$k" xargs -0 -n 1000 perl -i -pe '
                BEGIN { open(my $f, "<", $ENV{CLASSES}) or die; while (<$f>) { chomp; $own{$_} = 1 } }
                s{L([^;\s():"<>,{}]+);}{exists $own{$1} ? "L$ENV{COPY}/$1;" : "L$1;"}ge'
    }
    # The folder of N times the corpus: the corpus and copies 1 to N-1, hard-linked where the file system
    # allows it.
    make_folder() {
        local n=$1 k d
        cp -al "$corpus" "$work/x$n" 2>/dev/null || cp -r "$corpus" "$work/x$n"
        for ((k = 1; k < n; k++)); do
            for d in "$work/copy$k"/*/; do
                d=$(basename "$d")
                cp -al "$work/copy$k/$d/kcopy$k" "$work/x$n/$d/" 2>/dev/null ||
                    cp -r "$work/copy$k/$d/kcopy$k" "$work/x$n/$d/"
            done
        done
    }
    # shellcheck disable=SC2317 # called through time_into
    cat_folder() {
        find "$1" -name '*.smali' -print0 | xargs -0 cat
    }
    say "making the 2x and 4x folders ..."
    for k in 1 2 3; do make_copy "$k"; done
    make_folder 2
    make_folder 4
    readonly SCALE_ROUNDS=3
    declare -A s_mb s_cat s_analyze s_rss s_load s_reopen s_search s_follow s_window
    readonly FOLLOW_TARGET="kotlin.jvm.internal.Intrinsics.checkNotNullParameter"
    window=$(dirname "$cli")/reopen_window
    [ -x "$window" ] || window=""
    for n in 1 2 4; do
        folder=$corpus
        [ "$n" -eq 1 ] || folder=$work/x$n
        say "timing the ${n}x folder ..."
        s_mb[$n]=$(find "$folder" -name '*.smali' -type f -printf '%s\n' | awk '{ b += $1 } END { printf "%.1f", b / 1e6 }')
        untimed cat cat_folder "$folder"
        untimed "scale$n" "$cli" analyze "$folder"
        t_c=()
        t_a=()
        for ((round = 1; round <= SCALE_ROUNDS; round++)); do
            time_into cat t_c cat_folder "$folder"
            fresh_tmp
            time_into "scale$n" t_a "$cli" analyze "$folder"
        done
        s_cat[$n]=$(median "${t_c[@]}")
        s_analyze[$n]=$(median "${t_a[@]}")
        s_rss[$n]=-
        if [ -x /usr/bin/time ]; then
            fresh_tmp
            rc=0
            /usr/bin/time -v -o "$work/rss.txt" "$cli" analyze "$folder" >/dev/null 2>&1 || rc=$?
            check_rc "scale$n" "$rc" analyze "$folder"
            s_rss[$n]=$(awk -F': *' '/Maximum resident set size/ { printf "%.1f", $2 * 1024 / 1e6 }' "$work/rss.txt")
        fi
        untimed "scale$n" "$cli" analyze "$folder" --save
        t_l=()
        for ((round = 1; round <= SCALE_ROUNDS; round++)); do
            time_into "scale$n" t_l "$cli" analyze "$folder" --load
        done
        s_load[$n]=$(median "${t_l[@]}")
        # The first class of the folder, shown with its saved analysis as it was saved.
        # shellcheck disable=SC2016 # awk's own variables
        s_class=$(awk '/^\.class/ { d = $NF; sub(/^L/, "", d); sub(/;$/, "", d); gsub("/", ".", d); print d; exit }' \
            "$(find "$folder" -name '*.smali' -print -quit)")
        untimed "scale$n" "$cli" show "$folder" "$s_class"
        t_r=()
        for ((round = 1; round <= SCALE_ROUNDS; round++)); do
            time_into "scale$n" t_r "$cli" show "$folder" "$s_class"
        done
        s_reopen[$n]=$(median "${t_r[@]}")
        # The same class looked up by search, the callers of the check every Kotlin method makes (the
        # largest follow the corpus has), and the window's reopen to a usable class tree.
        t_s=()
        t_f=()
        for ((round = 1; round <= SCALE_ROUNDS; round++)); do
            time_into "scale$n" t_s "$cli" search "$folder" "$s_class" --kind class
            time_into "scale$n" t_f "$cli" follow "$folder" "$FOLLOW_TARGET" --invoke
        done
        s_search[$n]=$(median "${t_s[@]}")
        s_follow[$n]=$(median "${t_f[@]}")
        s_window[$n]=-
        if [ -n "$window" ]; then
            mapfile -t t_w < <(QT_QPA_PLATFORM=offscreen "$window" "$folder" "$SCALE_ROUNDS" 2>/dev/null || true)
            if [ ${#t_w[@]} -eq "$SCALE_ROUNDS" ]; then
                s_window[$n]=$(median "${t_w[@]}" | awk '{ printf "%.3f", $1 / 1000 }')
            else
                check_rc "window$n" 1 reopen_window "$folder"
            fi
        fi
        [ "$n" -eq 1 ] || rm -rf "$work/x$n"
    done
    echo
    echo "Growth with the input ($SCALE_ROUNDS rounds each, medians; the 2x and 4x folders hold the corpus and"
    echo "copies of it under renamed packages)"
    printf '  %-5s %9s %8s %10s %9s %12s %9s %9s %9s %9s %9s\n' size "smali MB" "cat s" "analyze s" "/cat" \
        "peak RSS MB" "--load s" "reopen s" "search s" "follow s" "window s"
    for n in 1 2 4; do
        printf '  %-5s %9s %8.3f %10.3f %9s %12s %9.3f %9.3f %9.3f %9.3f %9s\n' "${n}x" "${s_mb[$n]}" "${s_cat[$n]}" \
            "${s_analyze[$n]}" "$(ratio "${s_analyze[$n]}" "${s_cat[$n]}")" "${s_rss[$n]}" "${s_load[$n]}" \
            "${s_reopen[$n]}" "${s_search[$n]}" "${s_follow[$n]}" "${s_window[$n]}"
    done
    echo "  (reopen: show of one class, search: that class by its path, follow: the callers of"
    echo "   $FOLLOW_TARGET, window: the window's reopen to a usable class tree; all with the saved analysis)"
    g2=$(ratio "${s_analyze[2]}" "${s_analyze[1]}")
    g4=$(ratio "${s_analyze[4]}" "${s_analyze[2]}")
    check "analyze 2x/1x" "$g2" "<= 2.2" "$(verdict "$g2" "<=" 2.2 scale1 scale2)"
    check "analyze 4x/2x" "$g4" "<= 2.2" "$(verdict "$g4" "<=" 2.2 scale2 scale4)"
    # The 2x folder (90 MB of smali) stands for an application of 100 MB.
    r_cat2=$(ratio "${s_analyze[2]}" "${s_cat[2]}")
    check "analyze/cat 2x" "$r_cat2" "<= 2" "$(verdict "$r_cat2" "<=" 2 scale2)"
    if [ "${s_rss[2]}" != - ]; then
        check "peak RSS 2x" "${s_rss[2]} MB" "<= 150 MB" "$(verdict "${s_rss[2]}" "<=" 150 scale2)"
    else
        check "peak RSS 2x" "-" "<= 150 MB" "skipped"
    fi
    check_time "reopen 2x" "${s_reopen[2]}" 0.3 scale2
    check_time "search 2x" "${s_search[2]}" 0.3 scale2
    check_time "follow 2x" "${s_follow[2]}" 0.3 scale2
    if [ "${s_window[2]}" != - ]; then
        check_time "window reopen 2x" "${s_window[2]}" 0.3 window2
    else
        check "window reopen 2x" "-" "<= 0.3 s" "skipped (no reopen_window or no Qt platform)"
    fi
    check "peak RSS 2x/1x" "$(ratio "${s_rss[2]}" "${s_rss[1]}")" "-" ""
    check "peak RSS 4x/2x" "$(ratio "${s_rss[4]}" "${s_rss[2]}")" "-" ""
fi
if [ ${#failures[@]} -gt 0 ]; then
    echo
    echo "  note: these runs did not finish an analysis, so their times are not of one:"
    printf '    %s\n' "${failures[@]}"
fi
exit 0
