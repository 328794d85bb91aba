#!/usr/bin/env bash
# A shared sticky directory (a /tmp, a project folder) where another user
# plants symbolic links at the working files' names, pointing at a private
# file of the user's, and makes files and directories under the names of
# the user's temporaries and scratch directories ahead of the user's run.
# The user's lodex1, curvex and lodex-sweep must neither write through the
# planted links nor stop at the planted names: the private file stays as it
# was, a planted link is refused with the file's name and the reason, and a
# pre-made temporary only makes the program take another name.
#
# With a sixth argument, the user's lodex itself instead, in a real
# terminal (tmux): the analysis and the graphs command of the shipped scheme
# task beside another user's pre-made scratch directories and temporaries,
# then beside another user's links at the products.
#
# Needs root, to make the two users of the test (removed at the end), and
# tmux for the shell's case; otherwise it skips with 77.
#
# Usage: shared_dir_test.sh LODEX1 CURVEX LODEX_SWEEP DATA_DIR GRAPH_TABLE
#        [LODEX]
set -uo pipefail

lodex1=$(realpath "$1") curvex=$(realpath "$2") sweep=$(realpath "$3")
data=$(realpath "$4") table=$(realpath "$5")
lodex=${6:+$(realpath "$6")}

if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: needs root to make the test's users"
  exit 77
fi
for tool in useradd userdel setpriv iconv ${lodex:+tmux}; do
  command -v "$tool" >/dev/null || { echo "skipped: no $tool"; exit 77; }
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Unique names, so that runs in parallel do not meet.
tag=$(printf '%05d%04x' $$ $((RANDOM % 65536)))
victim=lxv$tag
attacker=lxa$tag
base=$(mktemp -d /tmp/lodex-shared.XXXXXX)
made_users=()
sock="lodex-shared-$$"
cleanup() {
  [ -n "$lodex" ] && tmux -L "$sock" -f /dev/null kill-server 2>/dev/null
  for user in "${made_users[@]}"; do userdel "$user" >/dev/null 2>&1; done
  rm -rf "$base"
}
trap cleanup EXIT

# useradd takes the lock of /etc/passwd; another test's useradd may hold it.
make_user() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    if useradd --no-create-home --user-group --shell /bin/sh "$1" 2>/dev/null; then
      made_users+=("$1")
      return 0
    fi
    sleep 0.5
  done
  echo "cannot make the user $1"
  exit 1
}
make_user "$victim"
make_user "$attacker"

as() {
  local user=$1
  shift
  setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
}

chmod 755 "$base"
# The programs and the data the users run and read, in a directory of the
# test's own: the checkout they were built in may be closed to other users
# (a clone in a mktemp directory is 0700).
mkdir "$base/given"
for file in "$lodex1" "$curvex" "$sweep" ${lodex:+"$lodex"} "$table"; do
  cp "$file" "$base/given/"
done
cp -r "$data" "$base/given/data"
chmod -R a+rX "$base/given"
lodex1=$base/given/$(basename "$lodex1")
curvex=$base/given/$(basename "$curvex")
sweep=$base/given/$(basename "$sweep")
[ -n "$lodex" ] && lodex=$base/given/$(basename "$lodex")
table=$base/given/$(basename "$table")
data=$base/given/data
# The user's private file, outside the shared directory.
private=$base/private
mkdir "$private"
chown "$victim:$victim" "$private"
chmod 700 "$private"
secret=$private/secret
as "$victim" sh -c "umask 077; printf 'private\n' > '$secret'"

shared=$base/shared
mkdir "$shared"
chmod 1777 "$shared"

# The attacker's plants: links to the secret at each name given, and, under
# the old predictable names of the process `pid`, a temporary of each
# working file and a scratch directory.
plant_links() {
  local name
  for name in "$@"; do
    as "$attacker" ln -sfn "$secret" "$shared/$name"
  done
}
plant_premade() {
  local pid=$1 name
  shift
  as "$attacker" mkdir -p "$shared/lodex-tmp.$pid.run"
  for name in "$@"; do
    as "$attacker" ln -sfn "$secret" "$shared/lodex-tmp.$pid.$name"
  done
}
clear_shared() {
  find "$shared" -mindepth 1 -maxdepth 1 -exec rm -rf {} +
}
# The user's own working files in the shared directory.
working_files() {
  local name
  for name in lodex.dat lodex.par lodex.pic; do
    as "$victim" cp "$data/$name" "$shared/$name"
  done
  as "$victim" sh -c "printf '1\r\n' > '$shared/lodex.mot'"
}

# Runs a program of the user's in the shared directory with its process
# number known before it starts, so that the attacker can plant names made
# of it: `premade` lists the working files whose temporaries to plant.
# Leaves the status in $status and the output (UTF-8) in $output.
run_victim() {
  local premade=$1
  shift
  local pidfile=$base/pid go=$base/go out=$base/out
  rm -f "$pidfile" "$go"
  mkfifo "$go"
  chmod 666 "$go"
  (cd "$shared" && as "$victim" env -u DISPLAY -u WAYLAND_DISPLAY \
    sh -c 'echo $$ > "$0.tmp" && mv "$0.tmp" "$0"; read go < "$1"; shift; exec "$@"' \
    "$pidfile" "$go" "$@" >"$out" 2>&1 </dev/null) &
  local runner=$!
  chmod 777 "$base"
  for _ in $(seq 100); do [ -s "$pidfile" ] && break; sleep 0.05; done
  chmod 755 "$base"
  local pid
  pid=$(cat "$pidfile")
  # shellcheck disable=SC2086
  [ -n "$premade" ] && plant_premade "$pid" $premade
  echo go >"$go"
  wait "$runner"
  status=$?
  # lodex1 writes CP866 where its output is no terminal; the others UTF-8.
  if iconv -f UTF-8 -t UTF-8 "$out" >/dev/null 2>&1; then
    output=$(cat "$out")
  else
    output=$(iconv -f CP866 -t UTF-8 "$out")
  fi
}

secret_unchanged() {
  [ "$(cat "$secret")" = private ] || fail "$1: the private file was overwritten"
  [ "$(stat -c %U "$secret")" = "$victim" ] || fail "$1: the private file changed hands"
}
expect_refusal() {
  local what=$1 file=$2
  case $output in
    *"$file: символическая ссылка другого пользователя"*) ;;
    *) fail "$what: no refusal naming $file: $output" ;;
  esac
}

# The base directory must be passable for the users (the private one is not).
chmod 755 "$base"

# The user's lodex in the shared directory, in a window of a private tmux
# server, as the user; its process number is in $base/pids/lodex.pid once it has
# started.
t() { tmux -L "$sock" -f /dev/null "$@"; }
screen_of() { t capture-pane -p -J -t "$1"; }
wait_screen() {
  for _ in $(seq 150); do
    screen_of "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  fail "the window $1 never showed '$2'; it shows:"
  screen_of "$1"
  return 1
}
start_lodex() {
  local name=$1
  rm -f "$base/pids/lodex.pid"
  as "$victim" sh -c "printf 'old report\r\n' > '$shared/lodex.ans'"
  for program in lodex lodex1 curvex; do
    as "$victim" ln -s "$(eval echo "\$$program")" "$shared/$program"
  done
  t new-window -d -n "$name" -c "$shared" \
    "setpriv --reuid=$victim --regid=$victim --init-groups -- env -u DISPLAY \
       -u WAYLAND_DISPLAY LANG=C.UTF-8 PATH=/usr/bin:/bin \
       CURVEX_PNG=chart.png \
       sh -c 'echo \$\$ > $base/pids/lodex.pid; exec ./lodex';\
     echo exit=\$?; sleep 120"
  for _ in $(seq 100); do [ -s "$base/pids/lodex.pid" ] && break; sleep 0.05; done
  wait_screen "$name" "ВЫХОД"
}

if [ -n "$lodex" ]; then
  chmod 755 "$base"
  mkdir "$base/pids"
  chown "$victim:$victim" "$base/pids"
  t new-session -d -s main -x 80 -y 43 -n idle "sleep 300"

  echo "== lodex: another user's scratch directories and temporaries"
  clear_shared
  working_files
  start_lodex premade || exit 1
  pid=$(cat "$base/pids/lodex.pid")
  plant_premade "$pid" lodex.mot lodex.ans lodex.fig lodex.tab lodex1.tab \
    lodex.dat lodex.par
  for guess in aaaaaa 000000 XXXXXX; do
    as "$attacker" mkdir -p "$shared/lodex-tmp.$pid.$guess.run"
  done
  # The analysis, then the graphs: point 22 and its chart, Esc, the exit.
  t send-keys -t premade Down Enter
  wait_screen premade "Анализ выполнен" || exit 1
  t send-keys -t premade Down Down Enter
  wait_screen premade "для работы со схемой" || exit 1
  t send-keys -t premade Left Enter F2
  wait_screen premade "График записан в файл chart.png" || exit 1
  t send-keys -t premade Enter
  wait_screen premade "для работы со схемой" || exit 1
  t send-keys -t premade Escape
  wait_screen premade "Записано" && t send-keys -t premade Escape Escape
  wait_screen premade "exit=0"
  secret_unchanged "lodex with pre-made names"
  for product in lodex.mot lodex.ans lodex.fig lodex.tab lodex1.tab; do
    [ -f "$shared/$product" ] && [ ! -L "$shared/$product" ] &&
      [ "$(stat -c %U "$shared/$product")" = "$victim" ] ||
      fail "lodex with pre-made names: $product is not the user's own file"
  done
  [ "$(head -1 "$shared/lodex.mot" | tr -d '\r')" = 2 ] ||
    fail "lodex with pre-made names: no analysis stored"

  echo "== lodex: another user's links at lodex.fig and lodex.tab"
  clear_shared
  working_files
  plant_links lodex.fig lodex.tab
  start_lodex links || exit 1
  t send-keys -t links Down Enter
  wait_screen links "$shared/lodex.fig: символическая ссылка другого пользователя"
  wait_screen links "exit=2"
  secret_unchanged "lodex with planted links"
  [ -L "$shared/lodex.fig" ] && [ -L "$shared/lodex.tab" ] ||
    fail "lodex with planted links: a planted link is gone"
  [ "$(head -1 "$shared/lodex.mot" | tr -d '\r')" = 1 ] ||
    fail "lodex with planted links: the motion file was replaced"

  if [ "$failures" -ne 0 ]; then
    echo "$failures failure(s)"
    exit 1
  fi
  echo "all cases passed"
  exit 0
fi

echo "== lodex1: pre-made temporaries and scratch directory of another user"
clear_shared
working_files
run_victim "lodex.mot lodex.ans lodex.fig" "$lodex1"
[ "$status" -eq 0 ] || fail "lodex1 with pre-made names: status $status: $output"
secret_unchanged "lodex1 with pre-made names"
[ -f "$shared/lodex.fig" ] && [ ! -L "$shared/lodex.fig" ] ||
  fail "lodex1 with pre-made names: no lodex.fig of its own"

echo "== lodex1: another user's link at lodex.fig"
clear_shared
working_files
plant_links lodex.fig
run_victim "" "$lodex1"
[ "$status" -eq 3 ] || fail "lodex1 with a planted lodex.fig: status $status"
expect_refusal "lodex1" "$shared/lodex.fig"
secret_unchanged "lodex1 with a planted lodex.fig"
[ -L "$shared/lodex.fig" ] || fail "lodex1: the planted link is gone"

echo "== curvex: another user's link at curvex.png (no display) and CURVEX_PNG"
for png in "" chart.png; do
  clear_shared
  as "$victim" cp "$table" "$shared/lodex1.tab"
  plant_links curvex.png chart.png
  if [ -z "$png" ]; then
    run_victim "curvex.png" "$curvex" lodex1.tab
    shown=curvex.png
  else
    run_victim "chart.png" env CURVEX_PNG="$png" "$curvex" lodex1.tab
    shown=$png
  fi
  [ "$status" -eq 2 ] || fail "curvex ($shown): status $status: $output"
  expect_refusal "curvex ($shown)" "$shown"
  secret_unchanged "curvex ($shown)"
done

echo "== lodex-sweep: pre-made temporaries, then links at the journal and the output"
sets=$base/sets.csv
printf 'k1\n1\n2\n' >"$sets"
chmod 644 "$sets"
clear_shared
working_files
run_victim "sweep.csv sweep.csv.journal" "$sweep" "$sets"
[ "$status" -eq 0 ] || fail "lodex-sweep with pre-made names: status $status: $output"
secret_unchanged "lodex-sweep with pre-made names"
for planted in sweep.csv.journal sweep.csv; do
  clear_shared
  working_files
  plant_links "$planted"
  run_victim "" "$sweep" "$sets"
  [ "$status" -eq 1 ] || fail "lodex-sweep with a planted $planted: status $status"
  expect_refusal "lodex-sweep ($planted)" "$planted"
  secret_unchanged "lodex-sweep with a planted $planted"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "all cases passed"
