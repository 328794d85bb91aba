#!/usr/bin/env bash
# lodex-sweep under the batch systems the README names, and stopped by a
# real signal. Usage: sweep_batch_test.sh CASE LODEX_SWEEP DATA_DIR
#   parallel  GNU parallel with three local slots runs three parts; merged,
#             they are the whole sweep
#   slurm     a one-node Slurm (munged, slurmctld, slurmd) started here runs
#             the shipped array script; skipped (status 77) with a line
#             that says why where it cannot start
#   signal    SIGINT stops a sweep, which says so and keeps its journal;
#             the same command resumes it
set -uo pipefail
case_name=$1
sweep=$(realpath "$2")
data=$(realpath "$3")
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
scratch=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$scratch"
}
trap cleanup EXIT
status=0
fail() { echo "FAIL: $*" >&2; status=1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

work=$scratch/work
mkdir -p "$work"
cp "$data/lodex.par" "$work/"
{
  echo "k1,T6"
  for k in 0.5 1 1.5 2; do
    for t in 0.01 0.02 0.05 0.1 0.2 0.5; do echo "$k,$t"; done
  done
} > "$work/sets.csv"
cd "$work" || exit 1
"$sweep" sets.csv -o whole.csv -j 2 2>/dev/null || { echo "FAIL: the whole sweep"; exit 1; }

case $case_name in
parallel)
  command -v parallel >/dev/null || skip "GNU parallel is not installed"
  parallel --will-cite -j 3 "$sweep" sets.csv -o part{}.csv --part {}/3 -j 1 \
    ::: 1 2 3 2>parallel.log || fail "parallel: $(cat parallel.log)"
  "$sweep" merge merged.csv part1.csv part2.csv part3.csv 2>/dev/null ||
    fail "merge of the parts"
  cmp -s merged.csv whole.csv || fail "the merged parts differ from the whole sweep"
  ;;

slurm)
  for program in munged slurmctld slurmd sbatch; do
    command -v "$program" >/dev/null || skip "$program is not installed"
  done
  [ "$(id -u)" -eq 0 ] || skip "a one-node Slurm needs root here"
  s=$scratch/slurm
  mkdir -p "$s/state" "$s/spool" "$s/munge"
  chmod 700 "$s/munge"
  dd if=/dev/urandom of="$s/munge/munge.key" bs=1024 count=1 status=none
  chmod 400 "$s/munge/munge.key"
  # Each daemon ends by itself after a while, should this script be killed
  # before its cleanup runs.
  timeout 150 munged --force --foreground --key-file="$s/munge/munge.key" \
    --socket="$s/munge/munge.sock" --pid-file="$s/munge/munged.pid" \
    --log-file="$s/munge/munged.log" --seed-file="$s/munge/munged.seed" &
  pids+=($!)
  for _ in $(seq 50); do [ -S "$s/munge/munge.sock" ] && break; sleep 0.1; done
  [ -S "$s/munge/munge.sock" ] || skip "munged did not start: $(cat "$s/munge/munged.log" 2>/dev/null)"
  free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
  host=$(hostname -s)
  cat > "$s/slurm.conf" <<CONF
ClusterName=lodextest
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$s/munge/munge.sock
StateSaveLocation=$s/state
SlurmdSpoolDir=$s/spool
SlurmctldPidFile=$s/slurmctld.pid
SlurmdPidFile=$s/slurmd.pid
SlurmctldLogFile=$s/slurmctld.log
SlurmdLogFile=$s/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=10 State=UP
CONF
  export SLURM_CONF=$s/slurm.conf
  timeout 150 slurmctld -D -i -f "$SLURM_CONF" > "$s/slurmctld.out" 2>&1 &
  pids+=($!)
  timeout 150 slurmd -D -f "$SLURM_CONF" -N "$host" > "$s/slurmd.out" 2>&1 &
  pids+=($!)
  up=
  for _ in $(seq 100); do
    if sinfo -h -o %t 2>/dev/null | grep -qE '^(idle|mix|alloc)'; then up=1; break; fi
    sleep 0.2
  done
  [ -n "$up" ] || skip "the one-node Slurm did not come up: $(tail -n 3 "$s/slurmctld.log" "$s/slurmd.log" 2>/dev/null | tr '\n' ' ')"
  # The array runs the shipped script as a user would; --wait ends with it.
  timeout 120 sbatch --wait --quiet --array=1-3 --cpus-per-task=1 \
    "$root/scripts/sweep-array.sbatch" sets.csv "$sweep" ||
    fail "the Slurm array failed: $(cat lodex-sweep.*.log 2>/dev/null)"
  "$sweep" merge merged.csv sweep.part-*.csv 2>/dev/null || fail "merge of the array's parts"
  cmp -s merged.csv whole.csv || fail "the array's merged parts differ from the whole sweep"
  ;;

signal)
  big=$scratch/big.csv
  { echo "k1,T6"; for i in $(seq 400); do echo "1,0.0$((i % 9 + 1))"; done; } > "$big"
  "$sweep" "$big" -o out.csv -j 2 2> run1.log &
  pid=$!
  for _ in $(seq 200); do
    [ "$(wc -l < out.csv.journal 2>/dev/null || echo 0)" -gt 20 ] && break
    sleep 0.05
  done
  kill -INT "$pid"
  wait "$pid"
  code=$?
  [ "$code" -eq 130 ] || fail "the interrupted sweep ended with $code, not 130"
  grep -q "the same command resumes" run1.log || fail "no resume hint: $(cat run1.log)"
  [ -e out.csv ] && fail "an interrupted sweep wrote its output"
  done_rows=$(($(wc -l < out.csv.journal) - 1))
  "$sweep" "$big" -o out.csv -j 2 2> run2.log || fail "the resumed sweep failed: $(cat run2.log)"
  grep -q "resuming, $done_rows rows done before" run2.log || fail "resume: $(cat run2.log)"
  [ "$(wc -l < out.csv)" -eq 401 ] || fail "the resumed output has $(wc -l < out.csv) lines"
  ;;
*)
  echo "unknown case $case_name" >&2
  exit 2
  ;;
esac
exit $status
