#!/bin/sh
# The longest functions (body lines, from the line naming the function to its closing brace) in the
# C++ sources outside tests: scripts/longest-functions.sh [count] [folders...]
set -eu
cd "$(dirname "$0")/.."
n=${1:-15}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] || set -- src cli app tools bench
ctags -R --languages=C++ --c++-kinds=f --fields=+ne --output-format=json -f - "$@" |
    python3 -c '
import json, re, sys
rows = []
for line in sys.stdin:
    t = json.loads(line)
    if "end" in t:
        scope = t.get("scope", "")
        name = re.sub(r"__anon[0-9a-f]+::", "", (scope + "::" if scope else "") + t["name"])
        rows.append((t["end"] - t["line"] + 1, name, "%s:%d" % (t["path"], t["line"])))
rows.sort(key=lambda r: (-r[0], r[2]))
for lines, name, where in rows[: int(sys.argv[1])]:
    print("%5d  %-45s %s" % (lines, name, where))
' "$n"
