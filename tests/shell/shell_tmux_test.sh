#!/usr/bin/env bash
# Drives the real lodex in a real terminal (a private tmux server, 80 x 25),
# in temporary working directories prepared as a user's would be: the three
# programs linked in and the shipped data files copied. One case a run:
#   startup_failures  each missing file in the fixed order, exit status 1
#   other_dir         started from a directory that does not hold the files
#   missing_report    the message and its key wait, whose key only closes it;
#                     the viewer then says no analysis was made yet
#   analysis          the analysis runs the real lodex1, the own viewer shows
#                     the report it wrote
#   exit_screen       the terminal as it was before, the notice, status 0
#   txview_interrupt  Ctrl-C while txview shows the report is txview's; the
#                     shell lives on and takes the terminal back
#   run_time_error    a task file's order out of range ends the shell (the
#                     lodex_task_check build, given as the sixth argument)
#                     with status 4 and its message readable, on the
#                     terminal and on standard error
#   report_shifted    the own viewer on the engine's report: PgDn, the
#                     position line, a formula line marked as going on and,
#                     shifted right, shown to its end
#   engine_failure    the engine stops on a malformed task file: its message
#                     and the key wait on the menu screen, one Enter takes
#                     the shell back to the menu without a second run
#   engine_interrupt  Ctrl-C during an order-12 analysis leaves the report
#                     and the motion file as they were, byte for byte
#   keypad_enter      the keypad's Enter (ESC O M in keypad mode) chooses
#   screen_sizes      at 80 x 24 and 120 x 50 the menus, the report viewer
#                     (as many lines as fit) and Esc in every menu; below
#                     80 x 24 the notice, through which Esc still goes back
#   plain_terminal    without colours the highlight is reverse video; a
#                     terminal that cannot place the cursor, and input that
#                     is not a terminal, are refused in Russian
# Exit 77 means tmux is missing (the test is skipped).
set -u
lodex=$1 lodex1=$2 curvex=$3 data=$4 case=$5 task_check=${6:-}
command -v tmux >/dev/null || exit 77

root=$(mktemp -d)
sock="lodex-shell-$case-$$"
scratch=$root
# shellcheck source=../lib/tmux.sh
source "$(dirname "$0")/../lib/tmux.sh"
# shellcheck source=../lib/shell.sh
source "$(dirname "$0")/../lib/shell.sh"


t new-session -d -s main -x 80 -y 25 -n idle "sleep 300"

case $case in
startup_failures)
  files=(lodex curvex lodex1 lodex.dat lodex.par lodex.pic)
  messages=("Головной файл lodex не найден" "Файл графиков curvex не найден"
            "Рабочий файл lodex1 не найден" "Файл данных lodex.dat не найден"
            "Файл данных lodex.par не найден" "Файл данных lodex.pic не найден")
  for k in "${!files[@]}"; do
    dir=$(workdir "missing$k")
    # This file and every later one are missing: only this one is told.
    for j in "${!files[@]}"; do
      [ "$j" -ge "$k" ] && rm -f "$dir/${files[$j]}"
    done
    run "m$k" "$dir" "'$lodex'"
    expect_restored "m$k" 1 || continue
    screen "m$k" | grep -qF "${messages[$k]}" ||
      fail "missing ${files[$k]}: no '${messages[$k]}'"
    told=$(screen "m$k" | grep -c "не найден")
    [ "$told" = 1 ] || fail "missing ${files[$k]}: $told messages, want 1"
  done
  # The current directory vanished under the shell.
  dir=$(workdir gone)
  run gone "$dir" "rm -rf '$dir'; '$lodex'"
  expect_restored gone 1 &&
    { screen gone | grep -qF "Ошибка определения каталога" ||
        fail "no message for a vanished directory"; }
  ;;

other_dir)
  dir=$(workdir work)
  mkdir -p "$root/elsewhere"
  run other "$root/elsewhere" "'$dir/lodex'"
  if expect_restored other 1; then
    for want in "Головной файл lodex не найден" \
      "Каталог $root/elsewhere - не рабочий каталог LODEX." \
      "Запустите lodex в рабочем каталоге: cd run && ./lodex"; do
      screen other | grep -qF "$want" || fail "started elsewhere: no '$want'"
    done
  fi
  ;;

missing_report)
  dir=$(workdir noreport)
  rm "$dir/lodex.ans"
  run nr "$dir" "./lodex"
  wait_for nr "Файл отчета lodex.ans не найден" || exit 1
  expect_line nr 1 "Файл отчета lodex.ans не найден"
  sleep 0.3
  screen nr | grep -qF "РАСЧЕТ ПОЛНОГО" && fail "the menu did not wait for a key"
  # The key that ends the wait only closes the notice: Enter opens nothing.
  t send-keys -t nr Enter
  wait_menu nr || exit 1
  sleep 0.3
  screen nr | grep -qF "ВЫБОР СПОСОБА ВВОДА ДАННЫХ" &&
    fail "the notice's Enter opened data entry"
  # The viewer without a report says that no analysis was made yet.
  t send-keys -t nr Down Down Enter
  wait_for nr "Анализа еще не было: отчета lodex.ans нет." || exit 1
  screen nr | grep -qF "Выполните АНАЛИЗ СИСТЕМЫ в главном меню" ||
    fail "the viewer does not say what to do"
  t send-keys -t nr Enter
  wait_menu nr || exit 1
  t send-keys -t nr Down Down Enter
  expect_restored nr 0
  ;;

analysis)
  dir=$(workdir analysis)
  run an "$dir" "./lodex"
  wait_menu an || exit 1
  t send-keys -t an Down Enter
  # The engine writes the run counter 2 after a full analysis.
  wait_analysed "$dir" ||
    fail "the engine did not complete the analysis: lodex.mot starts with '$(head -c20 "$dir/lodex.mot")'"
  wait_menu an
  grep -q "old report" "$dir/lodex.ans" && fail "the report was not rewritten"
  t send-keys -t an Down Enter
  wait_for an "ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS" || exit 1
  # The window shows the report's first lines from row 4, column 5, each
  # cut to 73 characters.
  for n in 1 2 3 4 5 6; do
    want=$(iconv -f CP866 -t UTF-8 "$dir/lodex.ans" | tr -d '\r' |
           sed -n "${n}p" | cut -c1-73 | sed 's/ *$//')
    got=$(line an $((n + 3)) | cut -c5-77 | sed 's/ *$//')
    [ "$got" = "$want" ] || fail "report line $n: want '$want', got '$got'"
  done
  t send-keys -t an Escape
  wait_menu an
  t send-keys -t an Down Down Enter
  expect_restored an 0
  ;;

exit_screen)
  dir=$(workdir leave)
  run ex "$dir" "./lodex"
  wait_menu ex || exit 1
  expect_line ex 13 "                           ВВОД ДАННЫХ"
  t send-keys -t ex Up Enter
  expect_restored ex 0 || exit 1
  # The terminal shows what it showed before, then the maker's notice.
  expect_line ex 1 "before-ex"
  screen ex | grep -qF "LODEX" || fail "no maker's notice after the end"
  ;;

second_shell)
  # One shell to a working directory: a second one there names the first
  # and ends with status 1; the first goes on as before.
  dir=$(workdir twice)
  run s1 "$dir" "./lodex"
  wait_menu s1 || exit 1
  run s2 "$dir" "./lodex"
  wait_for s2 "exit=1" || exit 1
  screen s2 | grep -qF "уже работает lodex (процесс " ||
    { fail "the second shell does not say who holds the directory"; screen s2 >&2; }
  t send-keys -t s1 Down Enter
  wait_analysed "$dir" || exit 1
  wait_menu s1 || exit 1
  t send-keys -t s1 Down Down Down Enter
  expect_restored s1 0
  ;;

txview_interrupt)
  dir=$(workdir viewer)
  # A viewer with a screen of its own, as a pager has, that it leaves as
  # it ends.
  cat > "$dir/txview" <<'VIEWER'
#!/bin/sh
trap 'echo interrupted > txview.log' INT
printf '\033[?1049h'
echo "txview shows $1"
read -r _
printf '\033[?1049l'
VIEWER
  chmod +x "$dir/txview"
  run tv "$dir" "trap : INT; ./lodex"
  wait_menu tv || exit 1
  t send-keys -t tv Down Down Enter
  wait_for tv "txview shows lodex.ans" || exit 1
  t send-keys -t tv C-c
  for _ in $(seq 50); do [ -s "$dir/txview.log" ] && break; sleep 0.1; done
  [ -s "$dir/txview.log" ] || fail "txview did not get the interrupt"
  wait_menu tv || exit 1
  [ "$(t display -p -t tv '#{alternate_on}')" = 1 ] ||
    fail "the menu is painted over the terminal's own screen"
  t send-keys -t tv Down Down Enter
  expect_restored tv 0
  ;;

run_time_error)
  dir=$(workdir failing)
  printf '13\r\n' > "$dir/lodex.dat"
  want="lodex: Порядок системы 13 вне допустимых пределов 2..12: lodex.dat"
  # Once with standard error on the terminal, once into a file.
  # Each in a directory of its own: a second shell in one is refused.
  dir2=$(workdir failing2)
  cp "$dir/lodex.dat" "$dir2/lodex.dat"
  run rt "$dir" "'$task_check'"
  run rf "$dir2" "'$task_check' 2> '$root/stderr'"
  for name in rt rf; do
    wait_menu $name || exit 1
    t send-keys -t $name Down Down Down Enter
    expect_restored $name 4
  done
  screen rt | grep -qxF "$want" ||
    { fail "the terminal does not show '$want'"; screen rt >&2; }
  [ "$(cat "$root/stderr")" = "$want" ] ||
    fail "standard error: want '$want', got '$(cat "$root/stderr")'"
  ;;

report_shifted)
  dir=$(workdir shifted)
  run rs "$dir" "./lodex"
  wait_menu rs || exit 1
  t send-keys -t rs Down Enter
  wait_analysed "$dir"
  wait_menu rs || exit 1
  report=$root/report.txt
  iconv -f CP866 -t UTF-8 "$dir/lodex.ans" | tr -d '\r' > "$report"
  n=$(wc -l < "$report")
  # The first motion formula, a line of well over 73 characters.
  formula=$(grep -n '^  X \[1\]= ' "$report" | head -n1 | cut -d: -f1)
  [ -n "$formula" ] || { fail "no formula line in the report"; exit 1; }
  text=$(sed -n "${formula}p" "$report")
  length=${#text}
  [ "$length" -gt 150 ] || fail "the formula line has only $length characters"
  longest=$(awk '{ if (length($0) > m) m = length($0) } END { print m }' "$report")
  t send-keys -t rs Down Enter
  wait_for rs "ПОЛУЧЕННЫЕ РЕЗУЛЬТАТЫ ИЗ ФАЙЛА LODEX.ANS" || exit 1
  wait_for rs "строка 1 из $n" || exit 1
  # PgDn a page at a time until the formula is on the page.
  pages=$(( (formula - 1) / 17 ))
  last_top=$(( n - 16 ))
  top=$(( 1 + 17 * pages ))
  [ "$top" -gt "$last_top" ] && top=$last_top
  for _ in $(seq "$pages"); do t send-keys -t rs PageDown; done
  wait_for rs "строка $top из $n" || exit 1
  row=$(( formula - top + 4 ))
  got=$(line rs "$row" | cut -c5-77)
  [ "$got" = "${text:0:73}" ] || fail "formula row: want '${text:0:73}', got '$got'"
  line rs "$row" | sed "s/ *$//" | grep -q ">$" || fail "the formula row has no mark"
  # Right, 8 columns a press, until the end of the formula is in the window.
  presses=$(( (length - 73 + 7) / 8 ))
  shift=$(( presses * 8 ))
  [ "$shift" -gt $(( longest - 73 )) ] && shift=$(( longest - 73 ))
  for _ in $(seq "$presses"); do t send-keys -t rs Right; done
  wait_for rs "строка $top из $n, столбец $(( shift + 1 ))" || exit 1
  want=$(printf '%s' "${text:$shift:73}" | sed 's/ *$//')
  got=$(line rs "$row" | cut -c5-77 | sed 's/ *$//')
  [ "$got" = "$want" ] || fail "shifted formula row: want '$want', got '$got'"
  [ "${text: -12}" = "${want: -12}" ] || fail "the formula's end is not shown"
  line rs "$row" | sed 's/ *$//' | grep -q ">$" && fail "the formula's end is still marked"
  expect_line rs 22 "    <Esc> - Выход       <F3> - Показатели качества / результаты"
  t send-keys -t rs Home
  # The position line without the column: the view is back at the start.
  for _ in $(seq 100); do
    [ "$(line rs 21 | sed 's/^ *//; s/ *$//')" = "строка $top из $n" ] && break
    sleep 0.1
  done
  [ "$(line rs 21 | sed 's/^ *//; s/ *$//')" = "строка $top из $n" ] ||
    fail "after Home the position line is '$(line rs 21)'"
  got=$(line rs "$row" | cut -c5-77)
  [ "$got" = "${text:0:73}" ] || fail "after Home: want '${text:0:73}', got '$got'"
  # F3: the quality figures that the engine wrote beside the report.
  t send-keys -t rs F3
  wait_for rs "LODEX.FIG" || fail "F3 did not turn to the figures"
  expect_line rs 2 "    ПОКАЗАТЕЛИ КАЧЕСТВА ИЗ ФАЙЛА LODEX.FIG"
  expect_line rs 4 "    ПОКАЗАТЕЛИ КАЧЕСТВА ПО ФОРМУЛАМ ПОЛНОГО ДВИЖЕНИЯ"
  t send-keys -t rs Escape
  wait_menu rs
  t send-keys -t rs Down Down Enter
  expect_restored rs 0
  ;;

engine_failure)
  dir=$(workdir failure)
  printf '2\r\nabc\r\n' > "$dir/lodex.dat"
  # The engine as a wrapper that counts its runs.
  rm "$dir/lodex1"
  # It runs in a scratch directory of the shell's: the log stays here.
  printf '#!/bin/sh\necho run >> "%s"\nexec "%s"\n' "$dir/runs.log" "$lodex1" > "$dir/lodex1"
  chmod +x "$dir/lodex1"
  run ef "$dir" "./lodex"
  wait_menu ef || exit 1
  t send-keys -t ef Down Enter
  wait_for ef "Анализ не выполнен: lodex1 завершился с кодом 2" || exit 1
  expect_line ef 5 "    Анализ не выполнен: lodex1 завершился с кодом 2"
  expect_line ef 6 "    Ошибка формата числа: lodex.dat, строка 2"
  [ -e "$dir/lodex.mot" ] && fail "the motion file of the shell's counter 1 was left"
  # The message stays until a key comes.
  sleep 0.5
  screen ef | grep -qF "Анализ не выполнен" || fail "the message did not wait for a key"
  t send-keys -t ef Enter
  for _ in $(seq 50); do
    screen ef | grep -qF "Анализ не выполнен" || break
    sleep 0.1
  done
  wait_menu ef || exit 1
  # Had the Enter reached the menu, the analysis would have run again.
  sleep 0.5
  screen ef | grep -qF "Анализ не выполнен" && fail "the analysis ran again"
  # The menu's own next key moves its highlight; an Enter left over would
  # have run the engine again, and the message of that run taken this key.
  t send-keys -t ef Down
  wait_line ef 25 " Просмотр отчета работы программы анализа системы" || exit 1
  [ "$(wc -l < "$dir/runs.log")" = 1 ] ||
    fail "the engine ran $(wc -l < "$dir/runs.log") times"
  t send-keys -t ef Down Down Enter
  expect_restored ef 0
  ;;

engine_interrupt)
  dir=$(workdir interrupt)
  # An order-12 system: the polynomial takes long enough for Ctrl-C.
  {
    printf '12\r\n'
    for i in $(seq 12); do
      for j in $(seq 12); do
        if [ "$i" = "$j" ]; then printf -- '-%d.5\r\n' "$i"
        elif [ "$j" = $((i + 1)) ]; then printf '1\r\n'
        else printf '0.01\r\n'; fi
      done
    done
    for _ in $(seq 12); do printf '1\r\n'; done
    printf '0\r\n1\r\n2\r\n3\r\nMaking Wellcome\r\n'
  } > "$dir/lodex.dat"
  printf '2\r\n12\r\n0\r\nthe stored solution\r\n' > "$dir/lodex.mot"
  cp "$dir/lodex.ans" "$root/report.before"
  cp "$dir/lodex.mot" "$root/motion.before"
  # The shell's lock file is there from its start on.
  touch "$dir/lodex.lock"
  files_before=$(ls "$dir")
  run ei "$dir" "trap : INT; LODEX_THREADS=1 ./lodex"
  wait_menu ei || exit 1
  t send-keys -t ei Down Enter
  # The engine's progress line, on the menu's screen, says it is at work.
  wait_tenths=600 wait_for ei "Характеристический полином:" || exit 1
  t send-keys -t ei C-c
  wait_for ei "Анализ прерван: lodex1 остановлен сигналом SIGINT" || exit 1
  cmp -s "$dir/lodex.ans" "$root/report.before" ||
    fail "the report changed: $(head -c 200 "$dir/lodex.ans" | iconv -f CP866 -t UTF-8)"
  cmp -s "$dir/lodex.mot" "$root/motion.before" ||
    fail "the motion file changed: $(head -c 40 "$dir/lodex.mot")"
  [ "$(ls "$dir")" = "$files_before" ] || fail "files left behind: $(ls "$dir")"
  t send-keys -t ei Enter
  wait_menu ei || exit 1
  t send-keys -t ei Down Down Down Enter
  expect_restored ei 0
  ;;

keypad_enter)
  dir=$(workdir keypad)
  run kp "$dir" "./lodex"
  wait_menu kp || exit 1
  t send-keys -t kp KPEnter
  wait_for kp "ВЫБОР СПОСОБА ВВОДА ДАННЫХ" || exit 1
  # The entry menu opens on its second item; the third goes back to the
  # main menu.
  t send-keys -t kp Down KPEnter
  wait_menu kp || exit 1
  t send-keys -t kp Up KPEnter
  expect_restored kp 0
  ;;

screen_sizes)
  # rows, the report lines the viewer shows, the row of the menu's help
  for size in "24 16" "50 42"; do
    set -- $size
    rows=$1 page=$2
    cols=$([ "$rows" = 24 ] && echo 80 || echo 120)
    dir=$(workdir "size$rows")
    for n in $(seq 657); do printf 'line %d\r\n' "$n"; done > "$dir/lodex.ans"
    w="s$rows:w"
    run_sized "s$rows" "$cols" "$rows" "$dir" ./lodex
    wait_menu "$w" || { fail "$rows rows: no menu"; continue; }
    line "$w" "$rows" | grep -qF "Ввод или обновление исходных данных" ||
      fail "$rows rows: the menu's help is not on the last row"
    screen "$w" | grep -qF "Увеличьте" && fail "$rows rows: the size notice"
    t send-keys -t "$w" Down Down Enter
    wait_for "$w" "строка 1 из 657" || fail "$rows rows: no report"
    line "$w" $((page + 3)) | grep -qE "line $page( |\$)" ||
      fail "$rows rows: window row $page is '$(line "$w" $((page + 3)))'"
    line "$w" $((page + 4)) | grep -qE "line $((page + 1))( |\$)" &&
      fail "$rows rows: more than $page lines shown"
    t send-keys -t "$w" Escape
    wait_menu "$w"
    # Esc in the entry choice goes back; in the main menu it goes to the
    # exit item first, and a second Esc leaves.
    t send-keys -t "$w" Up Up Enter
    wait_for "$w" "ВЫБОР СПОСОБА ВВОДА ДАННЫХ" || fail "$rows rows: no entry menu"
    t send-keys -t "$w" Escape
    wait_for "$w" "РАСЧЕТ ПОЛНОГО ДВИЖЕНИЯ" ||
      fail "$rows rows: Esc did not leave the entry choice"
    t send-keys -t "$w" Escape
    wait_for "$w" "Выход в операционную систему" ||
      fail "$rows rows: Esc did not move to the exit item"
    t send-keys -t "$w" Escape
    expect_restored "$w" 0 || fail "$rows rows: the second Esc did not end lodex"
  done
  # A window made taller while the menu waits gets the menu anew for it.
  dir=$(workdir grown)
  run_sized grown 80 24 "$dir" ./lodex
  wait_menu grown:w || fail "no menu in the window made taller"
  t resize-window -t grown:w -x 80 -y 30
  wait_tenths=50 wait_line grown:w 30 \
    " Ввод или обновление исходных данных в файле lodex.dat" ||
    fail "the menu was not painted anew for 30 rows"
  t send-keys -t grown:w Escape
  wait_for grown:w "Выход в операционную систему" &&
    t send-keys -t grown:w Escape
  expect_restored grown:w 0
  # Below 80 x 24 the notice stands, and Esc still reaches the menu under it.
  dir=$(workdir small)
  run_sized tiny 80 23 "$dir" ./lodex
  wait_for tiny:w "Увеличьте окно до 80 x 24 или нажмите Esc (назад)" ||
    fail "no size notice at 80 x 23"
  t send-keys -t tiny:w Escape
  sleep 0.3
  t send-keys -t tiny:w Escape
  expect_restored tiny:w 0 || fail "Esc Esc under the notice did not end lodex"
  ;;

plain_terminal)
  dir=$(workdir plain)
  run pl "$dir" "TERM=vt100 ./lodex"
  wait_menu pl || exit 1
  # The highlighted first item in reverse video, the second plain.
  highlighted=$(t capture-pane -p -e -t pl | sed -n 13p)
  plain=$(t capture-pane -p -e -t pl | sed -n 14p)
  case "$highlighted" in
    *$'\e[7m'*) ;;
    *) fail "the highlighted item is not reversed: $(printf %q "$highlighted")" ;;
  esac
  case "$plain" in
    *$'\e[7m'*) fail "a plain item is reversed: $(printf %q "$plain")" ;;
  esac
  t send-keys -t pl Down
  moved=
  for _ in $(seq 100); do
    case "$(t capture-pane -p -e -t pl | sed -n 14p)" in
      *$'\e[7m'*) moved=1; break ;;
    esac
    sleep 0.1
  done
  [ -n "$moved" ] || fail "the highlight did not move in reverse video"
  case "$(t capture-pane -p -e -t pl | sed -n 13p)" in
    *$'\e[7m'*) fail "the item left is still reversed" ;;
  esac
  t send-keys -t pl Up Up Enter
  expect_restored pl 0

  run dumb "$dir" "TERM=dumb ./lodex"
  expect_restored dumb 1 &&
    { screen dumb | grep -qF "lodex: Тип терминала неизвестен" ||
        fail "TERM=dumb: no message"; }
  run pipe "$dir" "./lodex < /dev/null"
  expect_restored pipe 1 &&
    { screen pipe | grep -qF "lodex: Стандартный ввод и вывод должны быть терминалом" ||
        fail "no terminal: no message"; }
  ;;

*)
  echo "unknown case $case" >&2
  exit 2
  ;;
esac

[ "$failures" = 0 ] && echo "shell $case: all checks passed"
exit $((failures > 0))
