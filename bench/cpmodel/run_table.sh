#!/usr/bin/env bash
# Prints the benchmark table of the constraint model: proof times of cp_solve
# for M = 2, 3, 4 from 6 tasks upward until a proof takes more than 60
# processor seconds, then lns_solve on (12, 3), (15, 3), (18, 4), (20, 3) and
# (40, 4).
# Usage: bench/cpmodel/run_table.sh BUILD_DIR   (a Release build)
set -euo pipefail
bench="${1:?build directory}/bin/cpmodel_bench"
for m in 2 3 4; do
  "$bench" cp "$m" 6 60
done
"$bench" lns 12 3
"$bench" lns 15 3
"$bench" lns 18 4
"$bench" lns 20 3
"$bench" lns 40 4
