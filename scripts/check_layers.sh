#!/usr/bin/env bash
# Fails, naming file and line, when the tree breaks its layering:
#  - an #include points leftwards in gui -> app -> link -> data -> chips -> core (a folder
#    includes itself and folders to its right only; cli/ stands where gui/ does, and both
#    may use platform/, which uses core/ only);
#  - sim/ includes anything but link/, data/ and core/, or anything but sim/, tests/,
#    bench/ and fuzz/ includes sim/;
#  - a Qt header appears outside gui/, platform/, cli/, records/, viewer/ (the records
#    window, which uses records/ and core/ only), their tests and bench/ (whose idle
#    benchmark measures the windows);
#    platform/ and cli/ run without a display, so they may use Qt Core and Qt Serial Port
#    only, never a widget, GUI or other Qt module (records/: Qt Core and Qt Sql, and the
#    command line may reach Qt Sql through it);
#  - web/ (the line's page that tolvanqv-cli serve shows) uses records/ and core/ only, and
#    Qt Core, Qt Network and Qt HTTP Server only; cli/ may use it;
#  - a folder's CMakeLists.txt links a library of a folder it may not include, or Qt
#    outside gui/ (platform/ and cli/: Qt6::Core and Qt6::SerialPort only).
#  - sim/ writes a wire number that link/protocol.h names: a progress phase passed to
#    SendInfo or SendInfo32 as anything but a Phase name, a ProgressPhase made from a
#    number, or a bare offset into a request, its payload or its settings block
#    (p[3], pay + 6, AllZero(pay, 2, ...)).
# tests/, bench/ and fuzz/ may include and link any folder.
# shellcheck disable=SC2016 # the awk programs are single-quoted on purpose
set -euo pipefail
cd "$(dirname "$0")/.."

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  list() { git ls-files -z --cached --others --exclude-standard -- "$@"; }
else
  list() {
    local args=() p
    for p in "$@"; do args+=(-o -name "$p"); done
    find . \( -path ./.git -o -path './build*' \) -prune -o -type f \( -false "${args[@]}" \) -print0 |
      sed -z 's#^\./##'
  }
fi

rules='
BEGIN {
  order = "gui -> app -> link -> data -> chips -> core"
  may["gui"] = " app link data chips core platform records "
  may["cli"] = may["gui"] "web "
  may["app"] = " link data chips core "
  may["link"] = " data chips core "
  may["data"] = " chips core "
  may["chips"] = " core "
  may["core"] = " "
  may["platform"] = " core "
  may["records"] = " core "
  may["viewer"] = " records core "
  may["web"] = " records core "
  may["sim"] = " link data core "
  free["tests"] = 1; free["bench"] = 1; free["fuzz"] = 1
  known = " core chips data link app sim gui cli platform records viewer web tests bench fuzz "
}
function top(path) { sub(/\/.*/, "", path); return path }
function dirof(path) { if (path !~ /\//) return ""; sub(/\/[^\/]*$/, "", path); return path }
# Folder named by a relative include ("../x/y.h", "./y.h"), resolved against the includer.
function resolved(dir, target,    n, parts, out, i, k) {
  n = split((dir == "" ? "" : dir "/") target, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "." || parts[i] == "") continue
    if (parts[i] == "..") { if (k > 0) k--; continue }
    out[++k] = parts[i]
  }
  return k > 1 ? out[1] : ""
}
function qtAllowed(file) { return file ~ /^(gui|platform|cli|records|viewer|web|bench)\// || file ~ /^tests\/(gui|cli|records|viewer|web)\// }
# Folders without a display: Qt Core and Qt Serial Port only.
function headless(file) { return file ~ /^(platform|cli|records|web)\// || file ~ /^tests\/(cli|records|web)\// }
# web/ serves the page: Qt Network and Qt HTTP Server besides Qt Core.
function webQt(file, target) {
  if (file !~ /^web\// && file !~ /^tests\/web\//) return 0
  return target ~ /^Qt(Network|HttpServer)\// || target ~ /^Q(HostAddress|TcpServer|TcpSocket|Http|AbstractHttp)/
}
# records/ keeps to Qt Core and Qt Sql; the front ends that use it may reach Qt Sql too.
function sqlQt(file, target) {
  if (file !~ /^(records|cli)\// && file !~ /^tests\/(cli|records)\//) return 0
  return target ~ /^QtSql\// || target ~ /^QSql/
}
# The Qt Core and Qt Serial Port headers: module paths, and the classes of those modules
# that a headless folder has any business with.
function coreQt(target) {
  if (target ~ /^Qt(Core|SerialPort)\//) return 1
  if (target ~ /^Qt[A-Z]/) return target == "QtCore" || target == "QtSerialPort"
  if (target ~ /^qt[56]\//) return 0
  return target !~ /^Q(Widget|Application|MainWindow|Dialog|MessageBox|FileDialog|Gui|Painter|Label|Push|Line|Check|Combo|Radio|Spin|Group|Tab|Table|Tree|List|Text|Menu|Action|Tool|Status|Progress|Scroll|Frame|Layout|HBox|VBox|Grid|Form|Screen|Clipboard|Window|Pixmap|Image|Icon|Font|Color|Palette|Brush|Pen|Key|Mouse|Paint|Test|Signal[Ss]py)/
}
function report(file, line, text) { printf "%s:%d: %s\n", file, line, text }
# Why folder `from` may not include or link folder `to`; empty when it may.
function refusal(from, to) {
  if (to == "" || to == from || (from in free)) return ""
  if (to == "sim") return "only sim/, tests/, bench/ and fuzz/ may use sim/"
  if (!(from in may)) return ""
  if (index(may[from], " " to " ")) return ""
  if (from == "sim") return "sim/ may use only link/, data/ and core/"
  if (from == "platform") return "platform/ may use only core/"
  if (from == "records") return "records/ may use only core/"
  if (from == "viewer") return "viewer/ may use only records/ and core/"
  if (from == "web") return "web/ may use only records/ and core/"
  return from "/ may not use " to "/: the layers run " order ", each using only those to its right"
}
'

includes='
/^[ \t]*#[ \t]*include[ \t]*[<"]/ {
  if (!match($0, /[<"][^>"]*[>"]/)) next
  target = substr($0, RSTART + 1, RLENGTH - 2)
  from = top(FILENAME)
  if ((target ~ /^Q[A-Za-z]/ || target ~ /^qt[56]\// || \
       (target ~ /^q[a-z0-9_]+\.h$/ && target != "quadmath.h")) && !qtAllowed(FILENAME))
    report(FILENAME, FNR, "Qt header <" target "> outside gui/, platform/ and cli/: everything else is plain C++")
  else if ((target ~ /^Q[A-Za-z]/ || target ~ /^qt[56]\//) && headless(FILENAME) && !coreQt(target) && !sqlQt(FILENAME, target) && !webQt(FILENAME, target))
    report(FILENAME, FNR, "Qt header <" target "> in a folder without a display: Qt Core and Qt Serial Port only")
  if (target ~ /^\.\.?\// || target ~ /\/\.\.\//)
    to = resolved(dirof(FILENAME), target)
  else if (target ~ /\// && index(known, " " top(target) " "))
    to = top(target)
  else
    next # same folder, a system header, or a path on the tests/ include path
  why = refusal(from, to)
  if (why != "") report(FILENAME, FNR, "#include " substr($0, RSTART, RLENGTH) ": " why)
}
'

links='
FNR == 1 { inside = 0 }
{
  text = $0
  sub(/#.*/, "", text)
  if (!inside) {
    if (!match(text, /target_link_libraries[ \t]*\(/)) next
    inside = 1; text = substr(text, RSTART + RLENGTH)
  }
  done = sub(/\).*/, "", text)
  n = split(text, word, /[ \t]+/)
  from = top(FILENAME)
  for (i = 1; i <= n; i++) {
    if (word[i] ~ /^Qt[0-9]*::/ && FILENAME ~ /^(platform|cli)\// && word[i] !~ /^Qt[0-9]*::(Core|SerialPort)$/)
      report(FILENAME, FNR, "links " word[i] " in a folder without a display: Qt6::Core and Qt6::SerialPort only")
    else if (word[i] ~ /^Qt[0-9]*::/ && FILENAME ~ /^records\// && word[i] !~ /^Qt[0-9]*::(Core|Sql)$/)
      report(FILENAME, FNR, "links " word[i] " in records/: Qt6::Core and Qt6::Sql only")
    else if (word[i] ~ /^Qt[0-9]*::/ && FILENAME ~ /^web\// && word[i] !~ /^Qt[0-9]*::(Core|Network|HttpServer)$/)
      report(FILENAME, FNR, "links " word[i] " in web/: Qt6::Core, Network and HttpServer only")
    else if (word[i] ~ /^Qt[0-9]*::/ && FILENAME ~ /^viewer\// && word[i] !~ /^Qt[0-9]*::(Core|Gui|Widgets|Sql|Charts)$/)
      report(FILENAME, FNR, "links " word[i] " in viewer/: Qt6::Core, Gui, Widgets, Sql and Charts only")
    else if (word[i] ~ /^Qt[0-9]*::/ && FILENAME !~ /^(gui|tests|platform|cli|records|viewer|web)\//)
      report(FILENAME, FNR, "links " word[i] " outside gui/, platform/ and cli/: everything else is plain C++")
    if (word[i] !~ /^tqv_[a-z]+$/) continue
    why = refusal(from, substr(word[i], 5))
    if (why != "") report(FILENAME, FNR, "links " word[i] ": " why)
  }
  if (done) inside = 0
}
'

# The simulator's own view of the wire must be protocol.h's, not numbers that happen to
# agree with it today. The packet, payload and settings-block pointers are p, pay and
# block throughout sim/.
wire='
FNR == 1 { phaseNext = 0 }
{
  text = $0
  sub(/\/\/.*/, "", text)
  if (phaseNext) {
    phaseNext = 0
    arg = text; sub(/^[ \t]+/, "", arg); sub(/[ \t]*[,)].*$/, "", arg)
    if (arg !~ /^Phase[A-Za-z0-9]+$/)
      report(FILENAME, FNR, "progress phase \"" arg "\" by number: pass a ProgressPhase name of link/protocol.h")
  }
  if (match(text, /SendInfo(32)?[ \t]*\([^,)]*/)) {
    arg = substr(text, RSTART, RLENGTH); sub(/^[^(]*\([ \t]*/, "", arg); sub(/[ \t]+$/, "", arg)
    if (arg == "") phaseNext = 1
    else if (arg !~ /^(Phase[A-Za-z0-9]+|phase|ProgressPhase[ \t]+phase)$/)
      report(FILENAME, FNR, "progress phase \"" arg "\" by number: pass a ProgressPhase name of link/protocol.h")
  }
  if (text ~ /ProgressPhase[ \t]*[{(]/ || text ~ /ProgressPhase[ \t]*>[ \t]*\(/)
    report(FILENAME, FNR, "a ProgressPhase made from a number: use the names of link/protocol.h")
  if (text ~ /(^|[^A-Za-z0-9_.>])(p|pay|block)[ \t]*(\[[ \t]*[0-9]|\+[ \t]*[0-9])/ || \
      text ~ /AllZero[ \t]*\([^,]*,[ \t]*[0-9]/)
    report(FILENAME, FNR, "a bare offset into a packet: use the offsets of link/protocol.h")
}
'

found=$(
  list '*.h' '*.hh' '*.hpp' '*.hxx' '*.c' '*.cc' '*.cpp' '*.cxx' '*.inc' '*.ipp' |
    xargs -0 -r awk "$rules$includes"
  list 'sim/*.h' 'sim/*.cpp' | xargs -0 -r awk "$rules$wire"
  list '*CMakeLists.txt' '*.cmake' | xargs -0 -r awk "$rules$links"
)
if [ -n "$found" ]; then
  printf '%s\n' "$found" >&2
  echo "check_layers: $(printf '%s\n' "$found" | wc -l) violation(s)" >&2
  exit 1
fi
echo "check_layers: includes and links follow the layers"
