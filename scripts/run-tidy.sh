#!/usr/bin/env bash
# Runs clang-tidy (with the root .clang-tidy) over the tracked sources of src/, or over the files
# given, with the compile commands of a built folder. The build batches sources into unity
# units, so each source gets the command of the unit that holds it. Headers are checked where
# they are ours: those under src/ of the tree, not the generated ones of the build folder.
#   scripts/run-tidy.sh <build folder> <jobs> [source files …]
set -eu
build=$1
jobs=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
commands=$(mktemp -d)
trap 'rm -rf "$commands"' EXIT

/usr/bin/python3 - "$root" "$build/compile_commands.json" "$commands/compile_commands.json" <<'PY'
import json, os, re, shlex, sys
root, given, made = sys.argv[1:4]
entries = []
for entry in json.load(open(given)):
    source = entry["file"]
    sources = [source]
    if "/Unity/unity_" in source:
        sources = re.findall(r'^#include "(.*)"$', open(source).read(), re.M)
    for one in sources:
        if not one.startswith(root + "/src/"):
            continue
        command = entry.get("command") or " ".join(map(shlex.quote, entry["arguments"]))
        entries.append({"directory": entry["directory"], "file": one,
                        "command": command.replace(source, one)})
json.dump(entries, open(made, "w"), indent=1)
PY

if [ $# -eq 0 ]; then
  mapfile -t files < <(git -C "$root" ls-files 'src/*.cpp' | sed "s|^|$root/|")
else
  files=("$@")
fi
known=$(/usr/bin/python3 -c 'import json,sys; print("\n".join(e["file"] for e in json.load(open(sys.argv[1]))))' \
  "$commands/compile_commands.json")
checked=()
for f in "${files[@]}"; do
  f=$(realpath "$f")
  if grep -qxF "$f" <<<"$known"; then checked+=("$f"); fi
done
echo "clang-tidy: ${#checked[@]} sources"
printf '%s\n' "${checked[@]}" |
  xargs -P "$jobs" -n 4 clang-tidy -p "$commands" --quiet --header-filter="^$root/src/"
