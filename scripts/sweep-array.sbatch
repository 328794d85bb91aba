#!/usr/bin/env bash
# lodex-sweep as a Slurm job array: task K of M analyses the K-th of M row
# ranges of the sets, in the directory the job was submitted from (where
# lodex.par is), with the cores Slurm gave it. When every task has ended,
# join the parts:
#
#   sbatch --array=1-8 scripts/sweep-array.sbatch sets.csv
#   lodex-sweep merge sweep.csv sweep.part-*.csv
#
# The second argument names lodex-sweep when it is not on PATH. A task that
# is cut off (time limit, preemption) resumes from its journal when it is
# run again.
#SBATCH --job-name=lodex-sweep
#SBATCH --array=1-4
#SBATCH --cpus-per-task=2
#SBATCH --output=lodex-sweep.%A_%a.log
set -euo pipefail
sets=${1:?usage: sbatch scripts/sweep-array.sbatch SETS.csv [LODEX_SWEEP]}
# The sweep beside the sets (run/'s own), else the one on the PATH.
sweep=${2:-lodex-sweep}
[ $# -ge 2 ] || [ ! -x ./lodex-sweep ] || sweep=./lodex-sweep
k=$SLURM_ARRAY_TASK_ID
m=$SLURM_ARRAY_TASK_COUNT
exec "$sweep" "$sets" -o "sweep.part-$k.csv" --part "$k/$m" \
  -j "${SLURM_CPUS_PER_TASK:-1}"
