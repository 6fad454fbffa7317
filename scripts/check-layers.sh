#!/usr/bin/env bash
# Holds the include order of src/App: each layer below includes only layers further down, so a
# reader can learn the program from the bottom up and a low layer builds and tests without the
# windows above it. Back includes that are here today sit in scripts/layers-baseline.txt, which
# may only shrink; a few are by design and listed as exceptions below. The shared libraries
# (src/Comm, src/Trevane, src/contract) include nothing of src/App and no widget or web-engine
# header, so they stay usable by the plug-ins and by tests that link no window code.
#   scripts/check-layers.sh                 check (what `make test` runs)
#   scripts/check-layers.sh --trim          also drop the baseline lines whose include is gone
#   scripts/check-layers.sh --pairs         also list the pairs of layers that include each other
#   scripts/check-layers.sh --root DIR [--baseline FILE] [--origin FILE]   check another tree
#                                           (the self-test); --origin is the baseline as it began
# A baseline line the baseline did not hold when it began fails: a back include that is so by
# design goes into EXCEPTIONS with its reason, any other is moved down. The first committed
# baseline is that beginning; outside a git tree (or with its start missing) this check is
# skipped and says so.
set -u
here="$(cd "$(dirname "$0")/.." && pwd)"
root="$here"
baseline=""
origin=""
trim=0
pairs=0
while [ $# -gt 0 ]; do
  case "$1" in
    --root) root="$2"; shift 2 ;;
    --baseline) baseline="$2"; shift 2 ;;
    --origin) origin="$2"; shift 2 ;;
    --trim) trim=1; shift ;;
    --pairs) pairs=1; shift ;;
    *) echo "check-layers: unknown option $1" >&2; exit 2 ;;
  esac
done
origin_note=""
if [ -z "$baseline" ]; then
  baseline="$root/scripts/layers-baseline.txt"
  if [ -z "$origin" ]; then
    first=$(git -C "$root" log --diff-filter=A --format=%H -- scripts/layers-baseline.txt 2>/dev/null \
      | tail -1)
    origin_file=$(mktemp)
    trap 'rm -f "$origin_file"' EXIT
    if [ -n "$first" ] && git -C "$root" show "$first:scripts/layers-baseline.txt" \
        > "$origin_file" 2>/dev/null; then
      origin="$origin_file"
    else
      origin_note="check-layers: the baseline's first version is not in reach (no git history); added baseline lines are not checked"
    fi
  fi
fi
python3 - "$root" "$baseline" "$trim" "$pairs" "$origin" "$origin_note" <<'PY'
import fnmatch, os, re, sys

root, baseline_path, trim, list_pairs = sys.argv[1], sys.argv[2], sys.argv[3] == "1", sys.argv[4] == "1"
origin_path, origin_note = sys.argv[5], sys.argv[6]

# Top to bottom. A layer is a folder of src/App or a few of its files; a file named on its own
# belongs to that layer even inside a folder that is another.
LAYERS = [
    ("main.cpp", ["main.cpp"]),
    ("startup", ["startup/*"]),
    ("form", ["form/*"]),
    ("logic", ["logic/*"]),
    ("qui", ["qui/*"]),
    ("device", ["device/*"]),
    ("util", ["util/*"]),
    ("RunEnv", ["RunEnv.*", "RunEnvDumps.cpp", "RunEnvLog.h"]),
    ("DeviceMessage", ["DeviceMessage.h"]),
    ("TUI", ["TUI.*", "TUrl.h"]),
    ("config", ["config/*"]),
    ("orm", ["orm/*"]),
    ("systems", ["systems/*"]),
    # The few helpers of util that every layer may use: the sink of what the user is told and
    # the log's scope markers, the forwarded error statement (its event is sent by what the
    # start installs), the data root, the text checks, the JSON parse and file read and the
    # program's own files. They include nothing of src/App above them.
    ("util/base", ["util/Notices.h", "util/Notices.cpp", "util/LogTracker.h",
                   "util/LogTracker.cpp", "util/OutcomeTracker.h", "util/OutcomeTracker.cpp",
                   "util/LogStat.h", "util/LogStatSink.cpp", "util/DataRoot.h", "util/DataRoot.cpp",
                   "util/AppHelperText.h", "util/AppHelperText.cpp", "util/JsonHelper.h",
                   "util/JsonHelper.cpp", "util/JsonFile.h", "util/JsonFile.cpp", "util/OwnFiles.h",
                   "util/OwnFiles.cpp"]),
]

# Back includes that are so by design: (including file, included header, why), as globs.
EXCEPTIONS = [
    ("orm/client/BaseClient.cpp", "logic/client/UserVO.h",
     "BaseClient::dataInterceptor<UserVO> is the request layer's typed reply for the user record"),
    ("logic/businessLogic/*", "form/floating/*.h",
     "the functions and workflows own the floating widgets they show"),
    ("logic/businessLogic/*", "form/dialog/*.h",
     "the functions and workflows own the dialogs they show"),
    ("logic/businessLogic/*", "form/screenshot/*.h",
     "the screenshot translation owns the capture overlay and the plug-in driver it starts"),
    ("qui/QUIHelper*.cpp", "logic/client/LanguageClient.h",
     "QUIHelper's UI and page language lists are fetched through the backend's language client"),
]

SHARED = ["src/Comm", "src/Trevane", "src/contract"]
WIDGET = re.compile(r"^(QtWidgets(/.*)?|QtWebEngine\w*(/.*)?|QWebEngine\w*|QWidget\w*|Q\w*Dialog|"
                    r"QApplication|QMainWindow|QLabel|QPushButton|QToolButton|QAbstractButton|"
                    r"QLineEdit|QTextEdit|QMenu|QMenuBar|QAction|QSystemTrayIcon|QDesktopWidget|"
                    r"Q[HV]BoxLayout|QGridLayout|QFormLayout|QLayout|QStackedWidget|QTabBar|"
                    r"QScrollArea|QGraphics\w*|QStyle\w*|QSplashScreen|QComboBox|QCheckBox|"
                    r"ui_\w+\.h)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCES = (".cpp", ".h", ".hpp", ".cc", ".h.in", ".ui")
# A form names the headers of its custom widgets, which its generated header includes.
UI_HEADER = re.compile(r"<header>([^<]+)</header>")

app = os.path.join(root, "src", "App")
failed = False


def sources(top):
    for d, dirs, files in os.walk(top):
        dirs.sort()
        for f in sorted(files):
            if f.endswith(SOURCES):
                yield os.path.join(d, f)


def includes(path):
    with open(path, errors="replace") as f:
        for n, line in enumerate(f, 1):
            m = INCLUDE.match(line) if not path.endswith(".ui") else None
            if m:
                yield n, m.group(1), m.group(2)
            elif path.endswith(".ui"):
                for h in UI_HEADER.findall(line):
                    yield n, '"', h.strip()


def layer_of(rel):
    if rel.endswith(".h.in"):
        rel = rel[:-3]
    for i, (_, globs) in enumerate(LAYERS):
        if rel in globs:
            return i
    for i, (_, globs) in enumerate(LAYERS):
        if any(fnmatch.fnmatch(rel, g) for g in globs):
            return i
    return None


def resolve_root(name, roots):
    """The program header an angle include names on the include roots; None for others."""
    for d in roots:
        c = os.path.normpath(os.path.join(d, name))
        for cand in (c, c + ".in"):
            if os.path.isfile(cand):
                return cand
    return None


def resolve(path, name, roots):
    """The file a quoted include names: beside the includer first, then on the include roots
    (a generated header counts as its .in template)."""
    for d in [os.path.dirname(path)] + roots:
        c = os.path.normpath(os.path.join(d, name))
        for cand in (c, c + ".in"):
            if os.path.isfile(cand):
                return cand
    return None


edges = {}        # (layer a, layer b) -> count, every include across layers
back = {}         # "file -> header" -> first "file:line"
excepted = 0
if os.path.isdir(app):
    for path in sources(app):
        rel = os.path.relpath(path, app)
        a = layer_of(rel)
        if a is None:
            print(f"check-layers: src/App/{rel} is in no layer; give its folder a place in LAYERS "
                  "of scripts/check-layers.sh", file=sys.stderr)
            failed = True
            continue
        for n, kind, name in includes(path):
            # An angle include names a program header too when it resolves on the include root
            # (src/App is one); it is not looked for beside the includer.
            target = resolve(path, name, [app]) if kind == '"' else resolve_root(name, [app])
            if target is None or not target.startswith(app + os.sep):
                continue
            trel = os.path.relpath(target, app)
            if trel.endswith(".h.in"):
                trel = trel[:-3]
            b = layer_of(trel)
            if b is None or a == b:
                continue
            edges[(a, b)] = edges.get((a, b), 0) + 1
            if b > a:
                continue
            if any(fnmatch.fnmatch(rel, s) and fnmatch.fnmatch(trel, t) for s, t, _ in EXCEPTIONS):
                excepted += 1
                continue
            back.setdefault(f"{rel} -> {trel}", f"src/App/{rel}:{n}")

held = []
if os.path.isfile(baseline_path):
    with open(baseline_path) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                held.append(line)
held_set = set(held)

# Lines the baseline did not hold when it began.
added = []
if origin_path:
    with open(origin_path) as f:
        began = {l.strip() for l in f if l.strip() and not l.startswith("#")}
    added = [e for e in held if e not in began]
for e in added:
    print(f"  added to the baseline: {e}", file=sys.stderr)
if added:
    print(f"check-layers: {len(added)} line(s) above were added to {baseline_path}, which may only "
          "shrink; name a back include that is so by design in EXCEPTIONS of "
          "scripts/check-layers.sh with its reason, or move the code down", file=sys.stderr)
    failed = True
elif origin_note:
    print(origin_note)

new = sorted(e for e in back if e not in held_set)
gone = [e for e in held if e not in back]
for e in new:
    print(f"  new back include: {back[e]}: {e}", file=sys.stderr)
if new:
    names = " ".join(n for n, _ in LAYERS)
    print(f"check-layers: {len(new)} include(s) above run back up the layers ({names}, top to "
          "bottom); include only layers below, or move the named code down", file=sys.stderr)
    failed = True
if gone:
    if trim:
        with open(baseline_path) as f:
            kept = [l for l in f if l.strip() not in set(gone)]
        with open(baseline_path, "w") as f:
            f.writelines(kept)
        print(f"check-layers: dropped {len(gone)} gone include(s) from {baseline_path}")
    else:
        for e in gone:
            print(f"  gone from the tree: {e}")
        print(f"check-layers: the baseline holds {len(gone)} include(s) that are gone; "
              "scripts/check-layers.sh --trim drops them")

mutual = sorted((a, b) for (a, b) in edges if a < b and (b, a) in edges)
if list_pairs:
    for a, b in mutual:
        print(f"  mutual: {LAYERS[a][0]} -> {LAYERS[b][0]} {edges[(a, b)]}, back {edges[(b, a)]}")

# The shared libraries: no include of the program and no widget or web-engine header.
shared_bad = 0
for lib in SHARED:
    top = os.path.join(root, lib)
    if not os.path.isdir(top):
        continue
    for path in sources(top):
        for n, kind, name in includes(path):
            where = f"{os.path.relpath(path, root)}:{n}"
            base = os.path.basename(name)
            if WIDGET.match(name) or WIDGET.match(base):
                print(f"  widget or web-engine header in a shared library: {where}: {name}",
                      file=sys.stderr)
                shared_bad += 1
            elif kind == '"' and resolve(path, name, [top]) is None and (
                    os.path.exists(os.path.join(app, name)) or "src/App" in name):
                print(f"  include of the program in a shared library: {where}: {name}",
                      file=sys.stderr)
                shared_bad += 1
if shared_bad:
    print(f"check-layers: {shared_bad} include(s) above tie a shared library "
          f"({', '.join(SHARED)}) to the program or to widgets", file=sys.stderr)
    failed = True

if failed:
    sys.exit(1)
print(f"check-layers: {sum(edges.values())} includes across the layers of src/App; "
      f"{len(back)} back includes held by the baseline, {excepted} by the exceptions; "
      f"{len(mutual)} mutual layer pairs")
PY
exit $?
