# What the end-to-end tests of the shell share: a working directory with the
# three programs and the shipped data, a tmux window that runs a command and
# stays to report how it ended, and the wait for the main menu. Source it
# after tests/lib/tmux.sh, with `root` (the scratch directory), `lodex`,
# `lodex1`, `curvex` (the built programs) and `data` (the shipped files) set.

# A working directory $root/<name> with every file start-up looks for and a
# stand-in report; prints its path.
workdir() {
  local dir=$root/$1
  mkdir -p "$dir"
  ln -s "$lodex" "$dir/lodex"
  ln -s "$lodex1" "$dir/lodex1"
  ln -s "$curvex" "$dir/curvex"
  cp "$data/lodex.dat" "$data/lodex.par" "$data/lodex.pic" "$dir/"
  printf 'old report\r\n' > "$dir/lodex.ans"
  echo "$dir"
}

# Runs a command in a new window whose shell stays to report the exit
# status, with the terminal's settings kept before and after (for
# expect_restored). The PATH holds no txview, so the shell's own viewer is
# used. Further words are passed to new-window (e.g. -e CURVEX_PNG=f).
run() {
  local name=$1 dir=$2 command=$3
  shift 3
  t new-window -d -n "$name" -c "$dir" -e LANG=C.UTF-8 -e PATH=/usr/bin:/bin \
    "$@" \
    "stty -g > $root/$name.before; echo before-$name; $command;"\
" echo exit=\$?; stty -g > $root/$name.after; sleep 120"
}

# The same in a session of its own with a terminal of cols x rows: the
# window is <session>:w, which the caller passes to the other helpers.
run_sized() {
  local session=$1 cols=$2 rows=$3 dir=$4 command=$5
  t new-session -d -s "$session" -x "$cols" -y "$rows" -n idle "sleep 300"
  t new-window -d -t "$session:" -n w -c "$dir" -e LANG=C.UTF-8 \
    -e PATH=/usr/bin:/bin \
    "stty -g > '$root/$session:w.before'; $command;"\
" echo exit=\$?; stty -g > '$root/$session:w.after'; sleep 120"
}

# The main menu is up once its title and its last item are shown.
wait_menu() {
  wait_for "$1" "РАСЧЕТ ПОЛНОГО ДВИЖЕНИЯ" && wait_for "$1" "ВЫХОД"
}

# Waits up to 10 s for the engine's run counter 2 (a complete analysis) at
# the head of the motion file of the working directory $1.
wait_analysed() {
  for _ in $(seq 100); do
    [ "$(head -1 "$1/lodex.mot" 2>/dev/null | tr -d '\r')" = 2 ] && return 0
    sleep 0.1
  done
  return 1
}
