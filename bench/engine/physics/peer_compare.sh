#!/bin/bash
# Steps per second of the peer's scenes, ours beside the peer's, one thread,
# interleaved (peer, then ours, scene by scene, -r rounds) so that both see
# the same load on a shared machine; prints each round's figures and, per
# scene, the best of ours over the best of the peer's. Both run on the one
# CPU -c names (default 6: keep clear of the CPUs a timed run holds); each
# round prints the load average it saw.
#   peer_compare.sh [-r ROUNDS] [-t SECS] [-c CPU] [BENCH] [PEER]
set -euo pipefail
rounds=3 secs=1 cpu=6
while [ $# -gt 0 ]; do
    case "$1" in
    -r) rounds=$2; shift 2 ;;
    -t) secs=$2; shift 2 ;;
    -c) cpu=$2; shift 2 ;;
    *) break ;;
    esac
done
bench=${1:-build/bench/engine/physics/bench_physics}
peer=${2:-../shared/peers/bullet-steps}
# scene of the peer, then our benchmarks that stand for it
scenes=("stack10 peer/stack10$" "pile100 peer/pile/100$" "chain20 peer/chain20/dense$ peer/chain20/fast$"
        "ragdoll peer/ragdoll/dense$ peer/ragdoll/fast$" "spheres1000 peer/spheres1000$")
declare -A bestOurs bestPeer
for ((r = 1; r <= rounds; r++)); do
    echo "round $r load $(cut -d' ' -f1-3 /proc/loadavg)"
    for line in "${scenes[@]}"; do
        read -r scene ours <<<"$line"
        p=$(taskset -c "$cpu" "$peer" -w "$scene" -i 10 -p 1 -t "$secs" | awk -v s="$scene" '$1 == s {print $3, $6}')
        for b in $ours; do
            # (the lines are timed in real time: their names end in /real_time)
            sps=$(taskset -c "$cpu" "$bench" --benchmark_filter="${b%\$}(/real_time)?\$" --benchmark_min_time="$secs" 2>/dev/null |
                  grep -o 'steps/s=[0-9.]*k\?/s.*' | head -1)
            v=$(sed -E 's#steps/s=([0-9.]+)(k?)/s.*#\1 \2#' <<<"$sps" | awk '{print $2 == "k" ? $1 * 1000 : $1}')
            label=$(awk '{print $2}' <<<"$sps")
            ratio=$(awk -v a="$v" -v b="${p%% *}" 'BEGIN {printf "%.2f", a / b}')
            echo "round $r $b ours=$v ($label) peer=${p%% *} (${p#* }) ratio=$ratio"
            bestOurs[$b]=$(awk -v a="$v" -v b="${bestOurs[$b]:-0}" 'BEGIN {print (a > b ? a : b)}')
            bestPeer[$b]=$(awk -v a="${p%% *}" -v b="${bestPeer[$b]:-0}" 'BEGIN {print (a > b ? a : b)}')
        done
    done
done
for k in "${!bestOurs[@]}"; do
    awk -v k="$k" -v a="${bestOurs[$k]}" -v b="${bestPeer[$k]}" 'BEGIN {printf "best %s ours=%.0f peer=%.0f ratio=%.2f\n", k, a, b, a / b}'
done | sort
