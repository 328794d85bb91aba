#!/usr/bin/env bash
# curvex on a terminal without a display, in tmux (which draws no sixels):
# one line names the PNG of the chart, written into the working directory,
# and Enter ends the viewer with status 0. The messages for unusable tables
# appear on the same terminal, and Enter ends those runs too.
#
# Usage: terminal_test.sh <curvex> <frame_compare> <table>
# Exit 77 means tmux is missing (the test is skipped).
set -uo pipefail
curvex=$(realpath "$1") frame_compare=$(realpath "$2") table=$(realpath "$3")
command -v tmux >/dev/null || exit 77
work=$(mktemp -d)
sock="lodex-viewer-$$"
scratch=$work
# shellcheck source=../lib/tmux.sh
source "$(dirname "$0")/../lib/tmux.sh"
export LC_ALL=C.UTF-8

# Runs curvex in $work/$1 in a new window of the test's tmux server, waits
# for the screen to show $2, presses Enter and checks the exit status. It
# names another table as the shell does in equation mode: the viewer reads
# lodex1.tab whatever it is told. $3, when given, is a shell line run just
# before curvex. Each case has a window of its own, and the idle window
# keeps the server up between them.
run_case() {
  local name=$1 expect=$2 setup=${3:-} dir="$work/$1"
  mkdir -p "$dir"
  cat >"$dir/run.sh" <<SCRIPT
cd "$dir" || exit 1
unset DISPLAY WAYLAND_DISPLAY
$setup
"$curvex" lodex.tab
echo \$? >"$dir/status"
sleep 120
SCRIPT
  t new-window -d -n "$name" "bash '$dir/run.sh'" ||
    { fail "$name: tmux did not open the window"; return 1; }
  wait_for "$name" "$expect" || return 1
  [ ! -e "$dir/status" ] || { fail "$name: curvex ended before Enter"; return 1; }
  t send-keys -t "$name" Enter
  for _ in $(seq 100); do [ -s "$dir/status" ] && break; sleep 0.1; done
  [ -s "$dir/status" ] || { fail "$name: Enter did not end curvex"; return 1; }
  [ "$(cat "$dir/status")" = 0 ] || fail "$name: status $(cat "$dir/status")"
}

t new-session -d -s main -x 100 -y 30 -n idle "sleep 600" ||
  { echo "FAIL: tmux did not start" >&2; exit 1; }

mkdir -p "$work/chart"
cp "$table" "$work/chart/lodex1.tab"
# What a viewer killed before renaming its PNG left: the next one removes it.
true & gone=$!
wait "$gone"
echo cut >"$work/chart/lodex-tmp.$gone.curvex.png"
run_case chart "График записан в файл curvex.png. Enter - выход."
[ -s "$work/chart/curvex.png" ] || fail "curvex.png was not written"
[ ! -e "$work/chart/lodex-tmp.$gone.curvex.png" ] ||
  fail "the temporary of a killed viewer is still there"
"$frame_compare" --left "$work/chart/curvex.png" "$(dirname "$table")/golden.png" >/dev/null ||
  fail "curvex.png does not begin with the screen's frame of the table"

# A PNG named in Cyrillic, as a Russian user names files: the note spells
# the name as the file system does.
mkdir -p "$work/named"
cp "$table" "$work/named/lodex1.tab"
run_case named "График записан в файл график.png. Enter - выход." \
  "export CURVEX_PNG=график.png"
[ -s "$work/named/график.png" ] || fail "named: график.png was not written"

# The same chart as SVG and its points as CSV beside the PNG: the SVG is
# well-formed XML of the PNG's size and holds the curves' lines in their
# colours and the chart's texts; the CSV has the table's points.
mkdir -p "$work/exports"
cp "$table" "$work/exports/lodex1.tab"
run_case exports "График записан в файл chart.png. Enter - выход." \
  "export CURVEX_PNG=chart.png CURVEX_SVG=chart.svg CURVEX_CSV=chart.csv"
python3 - "$work/exports" <<'PY' || fail "exports: the SVG or the CSV is not the chart's"
import struct, sys, xml.etree.ElementTree as ET
d = sys.argv[1]
ns = {"s": "http://www.w3.org/2000/svg"}
svg = ET.parse(d + "/chart.svg").getroot()
with open(d + "/chart.png", "rb") as f:
    width, height = struct.unpack(">II", f.read(24)[16:24])
assert (svg.get("width"), svg.get("height")) == (str(width), str(height)), svg.attrib
lines = svg.findall(".//s:line", ns)
texts = ["".join(t.itertext()) for t in svg.findall(".//s:text", ns)]
with open(d + "/chart.csv", encoding="utf-8") as f:
    rows = [r.rstrip("\n").split(",") for r in f]
names = rows[0][1:]
assert names and len(rows) > 2, rows[:2]
assert all(len(r) == len(names) + 1 for r in rows), "ragged CSV"
assert any(t.startswith("Tp.p.=") for t in texts), texts
for name in names:
    assert any(name in t for t in texts), (name, texts)
colours = {}
for line in lines:
    colours[line.get("stroke")] = colours.get(line.get("stroke"), 0) + 1
# Each curve is a chain of lines of one colour between its points.
assert sum(1 for n in colours.values() if n >= len(rows) - 2) >= len(names), colours
PY

# A display that is named but where no server answers is no display: the
# viewer falls back to the terminal instead of waiting for a window nobody
# can see.
dead=4000
while [ -e "/tmp/.X11-unix/X$dead" ] || [ -e "/tmp/.X$dead-lock" ]; do
  dead=$((dead + 1))
done
mkdir -p "$work/stale"
cp "$table" "$work/stale/lodex1.tab"
run_case stale "График записан в файл curvex.png. Enter - выход." \
  "export DISPLAY=:$dead"
[ -s "$work/stale/curvex.png" ] || fail "stale: curvex.png was not written"

mkdir -p "$work/empty"
: >"$work/empty/lodex1.tab"
run_case empty "Количество точек графиков =0"
screen empty | grep -qF "Ошибка формирования файла lodex1.tab" || fail "empty: no caption"
[ ! -e "$work/empty/curvex.png" ] || fail "empty: a PNG was written"

# A FIFO would hold the viewer until someone writes, /dev/zero never ends:
# neither holds a table, and the viewer says so at once.
mkdir -p "$work/fifo" "$work/zero"
mkfifo "$work/fifo/lodex1.tab"
ln -s /dev/zero "$work/zero/lodex1.tab"
for special in fifo zero; do
  run_case "$special" "Количество точек графиков =0"
  screen "$special" | grep -qF "Ошибка формирования файла lodex1.tab" ||
    fail "$special: no caption"
done

mkdir -p "$work/bad"
printf ' t a\r\n 0 1\r\n 1 x\r\n' >"$work/bad/lodex1.tab"
run_case bad "Npoint=2"
screen bad | grep -qF "Ошибка чтения файла lodex1.tab n=2" || fail "bad: no caption"

mkdir -p "$work/missing"
run_case missing "Ошибка чтения файла lodex1.tab: нет такого файла или каталога"

# A PNG that cannot be written ends the viewer at once with status 2 and
# a line on standard error, before any wait.
(cd "$work/chart" && CURVEX_PNG="$work/no/such/dir/frame.png" \
  timeout 10 "$curvex" </dev/null >/dev/null 2>"$work/stderr")
status=$?
[ "$status" -eq 2 ] || fail "unwritable CURVEX_PNG: status $status"
grep -q '^curvex: writing the PNG: .*frame.png' "$work/stderr" ||
  fail "unwritable CURVEX_PNG: $(cat "$work/stderr")"
(cd "$work/chart" && CURVEX_PNG="$work/нет/график.png" \
  timeout 10 "$curvex" </dev/null >/dev/null 2>"$work/stderr")
grep -qF "curvex: writing the PNG: Ошибка записи файла $work/нет/график.png: нет такого файла или каталога" "$work/stderr" ||
  fail "unwritable Cyrillic CURVEX_PNG: $(cat "$work/stderr")"

# A file-size limit (ulimit -f) with SIGXFSZ at its default stops the PNG
# part-way: the viewer fails as for any unwritable PNG, and the old PNG stays
# whole with no temporary beside it.
cp "$work/chart/curvex.png" "$work/chart/kept.png"
(cd "$work/chart" && ulimit -f 2 && trap - XFSZ && CURVEX_PNG=kept.png \
  timeout 10 "$curvex" </dev/null >/dev/null 2>"$work/stderr")
status=$?
[ "$status" -eq 2 ] || fail "file-size limit: status $status"
[ "$(cat "$work/stderr")" = "curvex: writing the PNG: Ошибка записи файла kept.png: файл слишком велик" ] ||
  fail "file-size limit: $(cat "$work/stderr")"
cmp -s "$work/chart/kept.png" "$work/chart/curvex.png" ||
  fail "file-size limit: the old PNG was not kept whole"
if ls "$work/chart" | grep -q '^lodex-tmp\.'; then
  fail "file-size limit: a temporary was left: $(ls "$work/chart")"
fi
[ "$failures" -eq 0 ] || exit 1
echo PASS
