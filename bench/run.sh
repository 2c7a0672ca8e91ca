#!/usr/bin/env bash
# Throughput benchmark for tarvek.
#
#   bench/run.sh [LINES...]          default: 10000 100000 1000000
#
# Builds a Release binary, generates the "common", "common-microchip",
# "full" and "collide" workloads at each size into a temporary directory,
# and times tarvek, `wc -w` on the same files and, for "common" and
# "common-microchip" (the same program in Microchip's dialect, assembled by
# tarvek --syntax=microchip), gpasm. Then the checks that
# follow the code, timed apart from the pass on "common", "full" and
# "reach"; the start of a run on a tiny source next to /bin/true; and the
# language server's answer to a change (bench/lsp_latency.py).
# Progress goes to stderr, the
# markdown table to stdout.  A failing assembly is reported in the table's
# notes; the script goes on with the next workload.
#
# Environment:
#   TARVEK=path          use this binary instead of building one
#   BENCH_BUILD_DIR=dir  build directory (default: build-release)
#   BENCH_RUNS=n         timed runs per command (default: 10)
#   BENCH_TIMEOUT=s      limit for one tarvek or gpasm run (default: 1800)
#   GPASM_MAX_LINES=n    largest workload given to gpasm (default: 100000)
#   BENCH_OUTPUT_DIR=dir where the outputs of the timed runs go (default:
#                        /dev/shm when there is one, else the temporary directory)
#   BENCH_KEEP=1         keep the temporary directories
#   BENCH_STARTUP_ROUNDS=n  rounds of the start's timing (default: 40)
#   TARVEK_LSP=path      time this language server (default: the one built)
#   TARVEK_PREVIOUS=path an earlier tarvek, timed in the same turns on every
#                        workload, at the start and (its tarvek-lsp beside it)
#                        in the language server: the notes give this build's
#                        time over the earlier one's
#   BENCH_LSP_CHANGES=n  changes a size for the language server (default: 100)

set -u

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/.." && pwd)
build_dir=${BENCH_BUILD_DIR:-$root/build-release}
timeout_s=${BENCH_TIMEOUT:-1800}
gpasm_max=${GPASM_MAX_LINES:-100000}

if [ $# -gt 0 ]; then sizes=("$@"); else sizes=(10000 100000 1000000); fi
for n in "${sizes[@]}"; do
    case $n in
        ''|*[!0-9]*) echo "run.sh: not a line count: $n" >&2; exit 2 ;;
    esac
done

log() { printf '%s\n' "$*" >&2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvek-bench.XXXXXX")
# The object files and listings go to memory (/dev/shm) where there is one:
# the 1M-line listing is 80 MB a run, and on a disk the kernel's writeback of
# earlier runs would be timed along with the assembler.
output_parent=${BENCH_OUTPUT_DIR:-}
if [ -z "$output_parent" ]; then
    output_parent=$work
    [ -d /dev/shm ] && [ -w /dev/shm ] && output_parent=/dev/shm
fi
outputs=$(mktemp -d "$output_parent/tarvek-bench-out.XXXXXX")
if [ "${BENCH_KEEP:-0}" = 1 ]; then
    log "keeping $work and $outputs"
else
    trap 'rm -rf "$work" "$outputs"' EXIT
fi

# --- tools -----------------------------------------------------------------

have() { command -v "$1" >/dev/null 2>&1; }

time_bin=
[ -x /usr/bin/time ] && time_bin=/usr/bin/time
have_gpasm=0
have gpasm && have_gpasm=1
have timeout || { log "run.sh: coreutils timeout is required"; exit 2; }

[ -n "$time_bin" ] || log "/usr/bin/time not found (apt-get install time): no peak memory"
[ $have_gpasm = 1 ] || log "gpasm not found (apt-get install gputils): no gpasm comparison"

# --- build -----------------------------------------------------------------

tarvek=${TARVEK:-}
# The runs happen in the workloads' directories: a name given relative to
# where run.sh was started is made absolute.
[ -n "$tarvek" ] && [ -e "$tarvek" ] && tarvek=$(realpath "$tarvek")
build_note=
if [ -z "$tarvek" ] && [ ! -f "$root/CMakeLists.txt" ]; then
    build_note="no CMakeLists.txt yet"
elif [ -z "$tarvek" ]; then
    log "building $build_dir (Release)"
    if cmake -S "$root" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTARVEK_BENCH=ON >"$work/build.log" 2>&1 &&
       cmake --build "$build_dir" -j --target tarvek tarvek_check_share >>"$work/build.log" 2>&1; then
        tarvek=$build_dir/tarvek
        # The language server where its JSON library is installed.
        cmake --build "$build_dir" -j --target tarvek-lsp >>"$work/build.log" 2>&1 || true
    else
        tail -n 20 "$work/build.log" >&2
        build_note="build failed"
    fi
fi
if [ -z "$build_note" ] && [ ! -x "$tarvek" ]; then
    build_note="no binary at $tarvek"
fi
previous=${TARVEK_PREVIOUS:-}
[ -n "$previous" ] && [ -e "$previous" ] && previous=$(realpath "$previous")
if [ -n "$previous" ] && [ ! -x "$previous" ]; then
    log "TARVEK_PREVIOUS: no program at $previous"
    exit 2
fi
[ -z "$build_note" ] || log "tarvek: $build_note; timing wc and gpasm only"

# --- helpers ---------------------------------------------------------------

# probe OUTPREFIX CMD...: one run under the timeout (and /usr/bin/time when
# present); sets probe_status and probe_kb, stderr lands in OUTPREFIX.err
probe() {
    local prefix=$1; shift
    probe_kb=
    if [ -n "$time_bin" ]; then
        timeout "$timeout_s" "$time_bin" -f %M -o "$prefix.mem" "$@" \
            >"$prefix.out" 2>"$prefix.err"
        probe_status=$?
        probe_kb=$(tail -n 1 "$prefix.mem" 2>/dev/null | tr -cd 0-9)
    else
        timeout "$timeout_s" "$@" >"$prefix.out" 2>"$prefix.err"
        probe_status=$?
    fi
}

# first_errors FILE: the first two messages of FILE with where they were
# raised, on one line and made safe for a markdown table cell
first_errors() {
    awk 'source { source = 0; next }
         /^(\(Macro .*\) )?File .* at line [0-9]+:$/ { ctx = $0; source = 1; next }
         /^(Error|Fatal error|Warning): / || /[Ee]rror/ {
             sub(/:$/, "", ctx)
             printf "%s%s. ", $0, (ctx != "" ? " [" ctx "]" : "")
             ctx = ""
             if (++n == 2) exit
         }' "$1" | sed 's/|/\\|/g; s/[[:space:]]\+/ /g' | cut -c1-200 | sed 's/[ .]*$//' 
}

fmt_time() {
    python3 -c '
import sys
t = float(sys.argv[1])
print("%.1f ms" % (t * 1e3) if t < 1 else "%.2f s" % t)' "$1"
}

ratio() {
    python3 -c '
import sys
r = float(sys.argv[1]) / float(sys.argv[2])
print("%.0f" % r if r >= 10 else "%.1f" % r if r >= 1 else "%.2g" % r)' "$1" "$2"
}

mib() { python3 -c 'import sys; print("%.2f" % (int(sys.argv[1]) / 1048576))' "$1"; }

# same_image A.hex B.hex: compares the program, ID, configuration and
# EEPROM contents of two Intel HEX files, whatever their record layout
same_image() {
    PYTHONPATH="$here/../tools${PYTHONPATH:+:$PYTHONPATH}" python3 - "$1" "$2" <<'EOF'
import sys
from tarvek_tools.intel_hex import HexError, read_bytes
try:
    a, b = read_bytes(sys.argv[1]), read_bytes(sys.argv[2])
except (OSError, HexError) as e:
    print(e)
    sys.exit()
diff = sum(1 for k in set(a) | set(b) if a.get(k) != b.get(k))
print("same" if diff == 0 else "%d bytes differ" % diff)
EOF
}

# --- the runs --------------------------------------------------------------

rows=()
declare -A common_time   # tarvek's median on "common", by size
for n in "${sizes[@]}"; do
    for wl in common common-microchip full collide; do
        dir="$work/$wl-$n"
        out="$outputs/$wl-$n"
        mkdir -p "$out"
        log ""
        log "== $wl, $n lines"
        if ! python3 "$here/gen.py" "$wl" "$n" "$dir"; then
            rows+=("| $wl | $n | | | | | | generator failed |")
            continue
        fi
        # Fresh files are still being written back to the disk: reading them
        # then is markedly slower, for wc and tarvek alike, and varies.
        sync
        files=()
        while IFS= read -r f; do files+=("$f"); done < <(cd "$dir" && ls)
        bytes=$(cd "$dir" && cat "${files[@]}" | wc -c)
        mb=$(mib "$bytes")
        runs=${BENCH_RUNS:-10}
        notes=()

        cd "$dir" || exit 1
        # The commands to time, for bench/timing.py, and what each one is.
        timed=(wc -w "${files[@]}")
        timed_names=(wc)

        mem=
        tv_status=
        if [ -n "$build_note" ]; then
            notes+=("tarvek: $build_note")
        else
            # The dialect's source names its processor (LIST P=).
            if [ $wl = common-microchip ]; then
                args=(--syntax=microchip "-o$out/tarvek.hex")
            else
                args=(-pic16c66 "-o$out/tarvek.hex")
            fi
            [ $wl = full ] && args+=("-l$out/tarvek.lst" -s)
            args+=(main.asm)
            log "-- tarvek ${args[*]}"
            probe "$out/tarvek" "$tarvek" "${args[@]}"
            tv_status=$probe_status
            [ -n "$probe_kb" ] && mem=$(python3 -c 'import sys; print("%.1f" % (int(sys.argv[1]) / 1024))' "$probe_kb")
            msgs=$(first_errors "$out/tarvek.err")
            if [ $probe_status = 124 ]; then
                notes+=("tarvek timed out after ${timeout_s}s")
            else
                if [ $probe_status != 0 ]; then
                    notes+=("tarvek exit $probe_status: ${msgs:-no message}")
                elif grep -q -i -e 'error' "$out/tarvek.err"; then
                    notes+=("tarvek reported errors: $msgs")
                elif [ -s "$out/tarvek.err" ]; then
                    notes+=("tarvek said: $(head -n 2 "$out/tarvek.err" | tr '\n' ' ' | sed 's/|/\\|/g' | cut -c1-160)")
                fi
                timed+=(:: "$tarvek" "${args[@]}")
                timed_names+=(tarvek)
                if [ -n "$previous" ]; then
                    pargs=()
                    for a in "${args[@]}"; do
                        case $a in
                            -o*) pargs+=("-o$out/previous.hex") ;;
                            -l*) pargs+=("-l$out/previous.lst") ;;
                            *) pargs+=("$a") ;;
                        esac
                    done
                    timed+=(:: "$previous" "${pargs[@]}")
                    timed_names+=(previous)
                fi
            fi
        fi

        gp_cell="n/a"
        if [ $wl = full ]; then
            gp_cell="n/a (tarvek-only language)"
        elif [ $wl = collide ]; then
            gp_cell="n/a (a test of tarvek's symbol hash)"
        elif [ $have_gpasm = 0 ]; then
            gp_cell="n/a (gpasm not installed)"
        elif [ "$n" -gt "$gpasm_max" ]; then
            gp_cell="skipped (over $gpasm_max lines; gpasm takes >30 min at 1M)"
        else
            gargs=(-p16c66 -o "$out/gpasm.hex" main.asm)
            [ $wl = common-microchip ] && gargs=(-o "$out/gpasm.hex" main.asm)
            log "-- gpasm ${gargs[*]}"
            probe "$out/gpasm" gpasm "${gargs[@]}"
            if [ $probe_status = 124 ]; then
                gp_cell="gpasm timed out after ${timeout_s}s"
            else
                if [ $probe_status != 0 ]; then
                    notes+=("gpasm exit $probe_status: $(first_errors "$out/gpasm.out") $(first_errors "$out/gpasm.err")")
                fi
                timed+=(:: gpasm "${gargs[@]}")
                timed_names+=(gpasm)
                if [ -f "$out/tarvek.hex" ] && [ -f "$out/gpasm.hex" ]; then
                    cmp_result=$(same_image "$out/tarvek.hex" "$out/gpasm.hex")
                    if [ "$cmp_result" = same ]; then
                        notes+=("object code identical to gpasm's")
                    else
                        notes+=("object code vs gpasm: $cmp_result")
                    fi
                fi
            fi
        fi

        # The dialect's program is the common one: the same object code.
        if [ $wl = common-microchip ] && [ -f "$out/tarvek.hex" ] && [ "$tv_status" = 0 ] &&
           [ -f "$outputs/common-$n/tarvek.hex" ]; then
            cmp_result=$(same_image "$out/tarvek.hex" "$outputs/common-$n/tarvek.hex")
            if [ "$cmp_result" = same ]; then
                notes+=("object code identical to common's")
            else
                notes+=("object code vs common's: $cmp_result")
            fi
        fi

        log "-- timing ${timed_names[*]} in turns, $runs rounds"
        mapfile -t medians < <(python3 "$here/timing.py" "$runs" "${timed[@]}")
        t_wc= ; t_tv= ; t_gp= ; t_prev=
        for i in "${!timed_names[@]}"; do
            t=${medians[$i]:-fail}
            [ "$t" = fail ] && { log "   ${timed_names[$i]} failed"; t=; }
            case ${timed_names[$i]} in
                wc) t_wc=$t ;;
                tarvek) t_tv=$t ;;
                gpasm) t_gp=$t ;;
                previous) t_prev=$t ;;
            esac
        done
        if [ -n "$t_prev" ] && [ -n "$t_tv" ]; then
            notes+=("previous build $(fmt_time "$t_prev")$([ -n "$t_wc" ] && echo " ($(ratio "$t_prev" "$t_wc")× wc -w)"), this build $(ratio "$t_tv" "$t_prev")× its time")
        fi
        if [ -n "$t_gp" ] && [ -n "$t_tv" ]; then
            gp_cell="$(ratio "$t_tv" "$t_gp")× (gpasm $(fmt_time "$t_gp"))"
        elif [ -n "$t_gp" ]; then
            gp_cell="gpasm $(fmt_time "$t_gp")"
        fi
        cd "$root" || exit 1

        [ $wl = common ] && [ -n "$t_tv" ] && common_time[$n]=$t_tv
        if [ $wl = common-microchip ] && [ -n "$t_tv" ] && [ -n "${common_time[$n]:-}" ]; then
            notes+=("$(ratio "$t_tv" "${common_time[$n]}")× tarvek's time on common")
        fi

        tv_cell="n/a"; wc_cell="n/a"
        if [ -n "$t_tv" ]; then
            tv_cell=$(fmt_time "$t_tv")
            [ -n "$t_wc" ] && wc_cell="$(ratio "$t_tv" "$t_wc")× (wc $(fmt_time "$t_wc"))"
        elif [ -n "$t_wc" ]; then
            wc_cell="(wc $(fmt_time "$t_wc"))"
        fi
        [ $wl = full ] && notes+=("with -l -s; ${#files[@]} files")
        note_text=
        for note in "${notes[@]}"; do note_text+="${note_text:+; }$note"; done
        rows+=("| $wl | $n | $mb | $tv_cell | $wc_cell | $gp_cell | ${mem:-n/a} | ${note_text} |")
        log "${rows[-1]}"
    done
done

# --- the checks' share ------------------------------------------------------

# The checks that follow the code run after the pass; tarvek_check_share
# times the two apart in one process, on common and full as above and on
# reach, a 16F877A program whose every word the checks follow.
share_bin=$build_dir/tarvek_check_share
share_rows=()
if [ -n "$build_note" ] || [ ! -x "$share_bin" ]; then
    log "no $share_bin: the checks' share is not measured"
else
    for n in "${sizes[@]}"; do
        for wl in common full reach; do
            dir="$work/share-$wl-$n"
            log ""
            log "== the checks' share, $wl, $n lines"
            if ! python3 "$here/gen.py" "$wl" "$n" "$dir" 2>"$work/share.err"; then
                share_rows+=("| $wl | $n | generator: $(head -n 1 "$work/share.err") |")
                continue
            fi
            part=-pic16c66
            [ $wl = reach ] && part=-pic16f877a
            result=$(cd "$dir" && timeout "$timeout_s" "$share_bin" "${BENCH_RUNS:-10}" "$part" main.asm 2>&1 | tail -n 1)
            share_rows+=("| $wl | $n | ${result:-failed} |")
            log "${share_rows[-1]}"
            [ "${BENCH_KEEP:-0}" = 1 ] || rm -rf "$dir"
        done
    done
fi

# --- the start ---------------------------------------------------------------

# A make-driven build runs tarvek once per file: on a small file the start
# of the process is most of the run. bench/startup.py times a tiny source
# next to /bin/true with hyperfine, in turns.
startup_row=
if [ -n "$build_note" ]; then
    log "tarvek: $build_note; the start is not measured"
elif ! have hyperfine; then
    log "hyperfine not found (apt-get install hyperfine): the start is not measured"
else
    log ""
    log "== the start: a tiny source next to /bin/true"
    if startup=$(python3 "$here/startup.py" "$tarvek" "${BENCH_STARTUP_ROUNDS:-40}" 40 ${previous:+"$previous"} 2>"$work/startup.err"); then
        t_true=$(echo "$startup" | awk 'NR == 1 { print $2 }')
        t_tiny=$(echo "$startup" | awk 'NR == 2 { print $2 }')
        ratio=$(echo "$startup" | awk 'NR == 2 { printf "%.2f", $3 }')
        ms() { python3 -c 'import sys; print("%.2f ms" % (float(sys.argv[1]) * 1e3))' "$1"; }
        startup_row="| $(ms "$t_tiny") | $(ms "$t_true") | ${ratio}× |"
        if [ -n "$previous" ]; then
            t_old=$(echo "$startup" | awk 'NR == 3 { print $2 }')
            startup_row+=" $(ms "$t_old") | $(echo "$startup" | awk 'NR == 3 { printf "%.2f", $3 }')× |"
        fi
    else
        startup_row="| failed: $(head -n 1 "$work/startup.err") | | |"
    fi
    log "$startup_row"
fi

# --- the language server ----------------------------------------------------

# From a change to the messages published for it, on sources of 1,000,
# 10,000 and 100,000 lines (bench/lsp_latency.py).
lsp_table=
lsp_bin=${TARVEK_LSP:-$build_dir/tarvek-lsp}
if [ ! -x "$lsp_bin" ]; then
    log "no $lsp_bin: the language server is not timed"
else
    log ""
    log "== the language server: a change to 1,000, 10,000 and 100,000 lines"
    lsp_servers=(--server "$lsp_bin")
    if [ -n "$previous" ] && [ -x "$(dirname "$previous")/tarvek-lsp" ]; then
        lsp_servers+=(--server "$(dirname "$previous")/tarvek-lsp" --rounds 5)
    fi
    lsp_table=$(python3 "$here/lsp_latency.py" "${lsp_servers[@]}" --changes "${BENCH_LSP_CHANGES:-100}" 2>"$work/lsp.err") ||
        lsp_table="failed: $(tail -n 1 "$work/lsp.err")"
    log "$lsp_table"
fi

# --- report ----------------------------------------------------------------

echo
echo "tarvek benchmark, $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //')"
echo "commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo none)$([ $have_gpasm = 1 ] && echo ", $(gpasm -v 2>&1 | head -n 1)"), median of ${BENCH_RUNS:-10} runs a command, the commands in turns"
echo
echo "| workload | lines | MB | tarvek time | ratio to wc -w | ratio to gpasm | peak memory (MB) | notes |"
echo "|---|---:|---:|---:|---:|---:|---:|---|"
printf '%s\n' "${rows[@]}"
if [ -n "$startup_row" ]; then
    echo
    echo "The start: a 7-line source (bench/startup.py) next to /bin/true, hyperfine -N, median of ${BENCH_STARTUP_ROUNDS:-40} short rounds in turns (the ratio: the median of the rounds' ratios):"
    echo
    if [ -n "$previous" ]; then
        echo "| tarvek, tiny source | /bin/true | ratio | previous build | its ratio |"
        echo "|---:|---:|---:|---:|---:|"
    else
        echo "| tarvek, tiny source | /bin/true | ratio |"
        echo "|---:|---:|---:|"
    fi
    echo "$startup_row"
fi
if [ -n "$lsp_table" ]; then
    echo
    echo "The language server, from a change to its messages (bench/lsp_latency.py, ${BENCH_LSP_CHANGES:-100} changes a size):"
    echo
    echo "$lsp_table"
fi
if [ ${#share_rows[@]} -gt 0 ]; then
    echo
    echo "The checks that follow the code, timed apart from the pass (tarvek_check_share, median of ${BENCH_RUNS:-10}):"
    echo
    echo "| workload | lines | pass, checks, share, words the flow reaches |"
    echo "|---|---:|---|"
    printf '%s\n' "${share_rows[@]}"
fi
