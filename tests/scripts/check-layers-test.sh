#!/usr/bin/env bash
# The layer check on small trees: a back include fails with its file:line, the baseline and
# the exceptions hold theirs, a gone baseline line is told and trimmed, a line added to the
# baseline fails, an angle include of a program header counts, the shared libraries take no
# program or widget header, a file outside every layer fails, and a file named on its own
# belongs to its own layer.
#   tests/scripts/check-layers-test.sh [path of check-layers.sh]
set -u
check="${1:-$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layers.sh}"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0

put() {  # put <tree> <path> <lines…>
  local tree="$1" path="$2"; shift 2
  mkdir -p "$(dirname "$tree/$path")"
  printf '%s\n' "$@" > "$tree/$path"
}

expect() {  # expect <name> <rc> <text the output must hold, or ""> <tree> [options…]
  local name="$1" rc="$2" text="$3" tree="$4"; shift 4
  local out got
  out=$("$check" --root "$tree" "$@" 2>&1); got=$?
  if [ "$got" != "$rc" ]; then
    echo "FAIL $name: exit $got, want $rc"; echo "$out" | sed 's/^/    /'; failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" <<<"$out"; then
    echo "FAIL $name: no \"$text\" in"; echo "$out" | sed 's/^/    /'; failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

# A tree whose includes all run down.
base="$tmp/base"
put "$base" src/App/form/Window.h '#pragma once' '#include "util/Helper.h"'
put "$base" src/App/form/Window.cpp '#include "Window.h"' '#include "logic/Flow.h"'
put "$base" src/App/logic/Flow.h '#pragma once' '#include <QString>' '#include "util/Helper.h"'
put "$base" src/App/util/Helper.h '#pragma once'
put "$base" src/App/main.cpp '#include "startup/Start.h"'
put "$base" src/App/startup/Start.h '#include "form/Window.h"'
put "$base" src/Trevane/Http/Client.h '#include <QObject>' '#include "Http/Reply.h"'
put "$base" src/Trevane/Http/Reply.h '#pragma once'
expect "includes that run down pass" 0 "0 mutual layer pairs" "$base"

# A back include fails and names its file and line.
back="$tmp/back"; cp -r "$base" "$back"
put "$back" src/App/util/Helper.cpp '#include "Helper.h"' '' '#include "form/Window.h"'
expect "a back include fails with file:line" 1 \
  "src/App/util/Helper.cpp:3: util/Helper.cpp -> form/Window.h" "$back"
expect "a back include makes a mutual pair" 1 "mutual: form -> util 1, back 1" "$back" --pairs

# A file named on its own is in its own layer, below the folder that holds it: the lowest layer
# may include it, and it may not include its folder.
named="$tmp/named"; cp -r "$base" "$named"
put "$named" src/App/util/Notices.h '#pragma once'
put "$named" src/App/systems/Tray.cpp '#include "util/Notices.h"'
expect "the lowest layer includes a file named on its own" 0 "0 mutual layer pairs" "$named"
put "$named" src/App/util/Notices.h '#pragma once' '#include "util/Helper.h"'
expect "a file named on its own may not include its folder" 1 \
  "src/App/util/Notices.h:2: util/Notices.h -> util/Helper.h" "$named"

# A form's custom widget header counts as an include.
ui="$tmp/ui"; cp -r "$base" "$ui"
put "$ui" src/App/util/Panel.ui '<ui version="4.0">' ' <customwidgets>' '  <customwidget>' \
  '   <header>form/Window.h</header>' '  </customwidget>' ' </customwidgets>' '</ui>'
expect "a form's widget header from above fails" 1 "src/App/util/Panel.ui:4: util/Panel.ui -> form/Window.h" "$ui"

# The baseline holds it; the pair is counted.
echo "util/Helper.cpp -> form/Window.h" > "$tmp/held.txt"
expect "the baseline holds a back include" 0 "1 mutual layer pairs" "$back" --baseline "$tmp/held.txt"
put "$back" src/App/logic/Flow.h '#pragma once' '#include <QString>' '#include "util/Helper.h"' \
  '#include "form/Window.h"'
expect "a second back include beside a held one fails" 1 \
  "src/App/logic/Flow.h:4: logic/Flow.h -> form/Window.h" "$back" --baseline "$tmp/held.txt"

# A line the baseline did not hold when it began fails, though it holds an include.
added="$tmp/added"; cp -r "$base" "$added"
put "$added" src/App/util/Helper.cpp '#include "Helper.h"' '' '#include "form/Window.h"'
printf '%s\n' "# began empty" > "$tmp/began.txt"
expect "a line added to the baseline fails" 1 \
  "added to the baseline: util/Helper.cpp -> form/Window.h" "$added" --baseline "$tmp/held.txt" \
  --origin "$tmp/began.txt"
expect "a line the baseline began with holds" 0 "1 back includes held by the baseline" "$added" \
  --baseline "$tmp/held.txt" --origin "$tmp/held.txt"

# An angle include of a program header is an include like a quoted one; a library's is not.
angle="$tmp/angle"; cp -r "$base" "$angle"
put "$angle" src/App/util/Helper.cpp '#include <QString>' '#include <form/Window.h>'
expect "an angle include from below fails" 1 \
  "src/App/util/Helper.cpp:2: util/Helper.cpp -> form/Window.h" "$angle"

# A baseline line whose include is gone is told, and --trim drops it.
printf '%s\n' "# held" "util/Helper.cpp -> form/Window.h" > "$tmp/stale.txt"
expect "a gone baseline line is told" 0 "gone from the tree: util/Helper.cpp -> form/Window.h" \
  "$base" --baseline "$tmp/stale.txt"
expect "--trim drops it" 0 "dropped 1 gone include" "$base" --baseline "$tmp/stale.txt" --trim
if [ "$(cat "$tmp/stale.txt")" = "# held" ]; then echo "ok   the trimmed baseline keeps its comment"
else echo "FAIL the trimmed baseline: $(cat "$tmp/stale.txt")"; failures=$((failures + 1)); fi

# A named exception needs no baseline line.
exc="$tmp/exc"; cp -r "$base" "$exc"
put "$exc" src/App/logic/client/UserVO.h '#pragma once'
put "$exc" src/App/orm/client/BaseClient.cpp '#include "logic/client/UserVO.h"'
expect "a named exception passes" 0 "1 by the exceptions" "$exc"

# The shared libraries take no widget header and nothing of the program.
wid="$tmp/widget"; cp -r "$base" "$wid"
put "$wid" src/Trevane/Http/Client.h '#include <QObject>' '#include <QWidget>'
expect "a widget header in a shared library fails" 1 "src/Trevane/Http/Client.h:2: QWidget" "$wid"
put "$wid" src/Trevane/Http/Client.h '#include <QtWebEngineWidgets/QWebEngineView>'
expect "a web-engine header in a shared library fails" 1 "src/Trevane/Http/Client.h:1" "$wid"
prog="$tmp/program"; cp -r "$base" "$prog"
put "$prog" src/contract/Api.h '#pragma once' '#include "util/Helper.h"'
expect "a program header in a shared library fails" 1 "src/contract/Api.h:2: util/Helper.h" "$prog"

# A file outside every layer fails.
stray="$tmp/stray"; cp -r "$base" "$stray"
put "$stray" src/App/newfolder/Thing.h '#pragma once'
expect "a file in no layer fails" 1 "src/App/newfolder/Thing.h is in no layer" "$stray"

[ "$failures" = 0 ] || { echo "$failures case(s) failed"; exit 1; }
echo "all cases passed"
