#!/usr/bin/env bash
# Builds every benchmark, runs each benchmark executable with repetitions (repetitions of all
# its benchmarks interleaved at random, so that a path and its baseline share the machine's
# state), and prints one table: each path of benchmarks/goals.txt with its figure, its baseline,
# the ratio and the goal. Figures are medians over the repetitions.
#
#   QELO_BENCH_REPETITIONS  repetitions per benchmark (default 5)
#   QELO_BENCH_MIN_TIME     minimum seconds per repetition (default 0.3)
#   QELO_BENCH_FILTER       only run benchmarks matching this regular expression
#   QELO_BUILD_DIR          build tree (default build)
# Results stay in <build>/bench-results/*.json.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"

build="${QELO_BUILD_DIR:-$root/build}"
repetitions="${QELO_BENCH_REPETITIONS:-5}"
min_time="${QELO_BENCH_MIN_TIME:-0.3}"
filter="${QELO_BENCH_FILTER:-.}"
goals="$root/benchmarks/goals.txt"
results="$build/bench-results"

export CCACHE_BASEDIR="$root"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQELO_SANITIZE=OFF -DQELO_BUILD_BENCHMARKS=ON
cmake --build "$build" --parallel "$(nproc)" --target qelo_benchmarks

rm -rf "$results"
mkdir -p "$results"
for executable in "$build"/benchmarks/*/*_benchmarks; do
    [ -x "$executable" ] || continue
    name="$(basename "$executable")"
    echo "Running $name ..." >&2
    "$executable" --benchmark_filter="$filter" \
        --benchmark_repetitions="$repetitions" \
        --benchmark_enable_random_interleaving=true \
        --benchmark_min_time="$min_time" \
        --benchmark_out="$results/$name.json" --benchmark_out_format=json >/dev/null 2>"$results/$name.log" \
        || echo "  $name failed or matched nothing; see $results/$name.log" >&2
done

python3 - "$goals" "$results" <<'EOF'
import json, os, statistics, sys

goals_path, results_dir = sys.argv[1], sys.argv[2]
to_ns = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
runs = {}

for file in os.listdir(results_dir):
    if not file.endswith(".json"):
        continue
    try:
        with open(os.path.join(results_dir, file)) as f:
            data = json.load(f)
    except ValueError:
        continue
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "iteration" and not b.get("error_occurred"):
            runs.setdefault((file[:-5], b["run_name"]), []).append(b)

def figure(executable, name, metric):
    samples = runs.get((executable, name))
    if not samples:
        return None
    values = []
    for b in samples:
        if metric == "ns/frame":
            if b.get("items_per_second"):
                values.append(1e9 / b["items_per_second"])
        elif metric == "time":
            values.append(b["real_time"] * to_ns[b.get("time_unit", "ns")])
        elif metric.startswith("counter:") and metric[8:] in b:
            values.append(float(b[metric[8:]]))
    return statistics.median(values) if values else None

def meets(goal, value, ratio):
    if goal == "-":
        return ""
    what, op, limit = goal.split()
    x = ratio if what == "ratio" else value
    if x is None:
        return "n/a"
    limit = float(limit)
    ok = {"<=": x <= limit, "<": x < limit, "==": x == limit, ">=": x >= limit}[op]
    return "met" if ok else "MISSED"

def show(x):
    return "-" if x is None else ("%.3g" % x if abs(x) < 1000 else "%.0f" % x)

rows = []
with open(goals_path) as f:
    for line in f:
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        path, executable, name, metric, baseline, goal = [c.strip() for c in line.split("|")]
        executable = os.path.basename(executable)
        value = None if name == "?" else figure(executable, name, metric)
        # A baseline may name its own metric: "<benchmark> counter:<name>".
        base_name, _, base_metric = baseline.partition(" ")
        base = None if baseline == "-" else figure(executable, base_name, base_metric.strip() or metric)
        ratio = value / base if value is not None and base else None
        status = "not there yet" if name == "?" else meets(goal, value, ratio)
        unit = "ns/frame" if metric == "ns/frame" else ("ns" if metric == "time" else metric[8:])
        rows.append((path, show(value), show(base), show(ratio), unit, goal, status))

header = ("path", "figure", "baseline", "ratio", "unit", "goal", "")
widths = [max(len(r[i]) for r in rows + [header]) for i in range(len(header))]
for r in [header] + rows:
    print("  ".join(c.ljust(w) if i in (0, 4, 5, 6) else c.rjust(w) for i, (c, w) in enumerate(zip(r, widths))).rstrip())
EOF
