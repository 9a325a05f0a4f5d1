#!/usr/bin/env bash
# The areas of src/ in their one order, lowest first. Every include points down
# this order (or stays in its own area); a lower area reaches a higher one only
# through a hook the higher one installs. Two headers are open to every area:
# the script object base and the binding header, which each area's binding and
# value-conversion files include.
# The client's folders form areas of their own: the floor (client/core:
# feature numbers, the session profile, the configuration, the outfit and
# light values, the message modes), the asset readers, the world (things,
# creatures and the map, whose inner cycle stays inside),
# the session with its protocol (the session sends through the protocol, the
# protocol hands what it reads to the session), and the interface.
order=(core protobuf platform resources markup lua modules graphics net html ui sound http app
       client/core client/assets client/world client/game client/ui main)
open_headers=(framework/lua/LuaObject.h framework/lua/LuaBindings.h)

# Upward includes known and not yet removed, as "area file header", the file
# and the header by their names alone so that an entry outlives a move of its
# folder. An entry whose file no longer includes its header fails the check:
# remove it then.
known=()

# Prints every include of a higher area as "file:line: ..." and fails when
# there is one. Usage: check-layering.sh [source root], default: src/ beside tools/.
# One pass of awk over every include line: a process per file or include
# would make this the slowest test of a loaded machine.
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}
root=${root%/}

files=$(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
[ -n "$files" ] || { echo "layering: no sources under $root"; exit 1; }

# Every file, and every include line as "file:line:text".
{
  printf '%s\n' "$files" | sed 's/^/FILE:/'
  printf '%s\n' "$files" | tr '\n' '\0' | xargs -0 grep -Hn '^[[:space:]]*#[[:space:]]*include' || true
} | awk -v root="$root" -v order="${order[*]}" -v open="${open_headers[*]}" -v known="$(printf '%s\n' "${known[@]}")" '
  function area_of(path,   rest) {
    if (substr(path, 1, 10) == "framework/") { rest = substr(path, 11); sub(/\/.*/, "", rest); return rest }
    if (substr(path, 1, 7) == "client/") {
      rest = substr(path, 8); sub(/\/.*/, "", rest)
      if (rest == "things" || rest == "creatures" || rest == "map") return "client/world"
      if (rest == "protocol") return "client/game"
      return "client/" rest
    }
    if (substr(path, 1, 5) == "main/") return "main"
    return ""
  }
  function relative(path) { return substr(path, length(root) + 2) }
  function base(path) { sub(/.*\//, "", path); return path }
  BEGIN {
    n = split(order, names, " ")
    for (i = 1; i <= n; ++i) rank[names[i]] = i
    m = split(open, opens, " ")
    for (i = 1; i <= m; ++i) isOpen[opens[i]] = 1
    k = split(known, entries, "\n")
    for (i = 1; i <= k; ++i) if (entries[i] != "") { isKnown[entries[i]] = 1; split(entries[i], parts, " "); knownFile[entries[i]] = parts[1] " " parts[2] }
    status = 0
  }
  /^FILE:/ {
    rel = relative(substr($0, 6))
    a = area_of(rel)
    if (!(a in rank)) { print rel ": area '\''" a "'\'' has no place in the layer order"; status = 1 }
    present[a " " base(rel)] = 1
    next
  }
  {
    # file:line:text, the file name itself free of colons.
    first = index($0, ":"); file = substr($0, 1, first - 1); rest = substr($0, first + 1)
    second = index(rest, ":"); line = substr(rest, 1, second - 1); text = substr(rest, second + 1)
    if (!match(text, /[<"][^>"]*[>"]/)) next
    header = substr(text, RSTART + 1, RLENGTH - 2)
    if (header in isOpen) next
    rel = relative(file); a = area_of(rel)
    if (!(a in rank)) next
    t = area_of(header)
    if (t == "") next
    if (!(t in rank)) {
      print rel ":" line ": includes " header " of area '\''" t "'\'', which has no place in the layer order"; status = 1
    } else if (rank[t] > rank[a]) {
      entry = a " " base(rel) " " base(header)
      if (entry in isKnown) { used[entry] = 1; next }
      print rel ":" line ": " a " includes " header " of the higher area " t; status = 1
    }
  }
  END {
    for (entry in isKnown)
      if ((knownFile[entry] in present) && !(entry in used)) {
        print "known upward include \"" entry "\" is gone: remove it from the list"; status = 1
      }
    exit status
  }
' && status=0 || status=$?

if [ $status -eq 0 ]; then
  echo "layering: every include points down (${order[*]})"
fi
exit $status
