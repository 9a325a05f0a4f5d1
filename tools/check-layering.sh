#!/usr/bin/env bash
# The areas of src/ in their one order, lowest first. Every include points down
# this order (or stays in its own area); a lower area reaches a higher one only
# through a hook the higher one installs. Two headers are open to every area:
# the script object base and the binding header, which each area's binding and
# value-conversion files include.
order=(core protobuf platform resources markup lua modules graphics net html ui sound http app client main)
open_headers=(framework/lua/LuaObject.h framework/lua/LuaBindings.h)

# Prints every include of a higher area as "file:line: ..." and fails when
# there is one. Usage: check-layering.sh [source root], default: src/ beside tools/.
set -euo pipefail
root=${1:-"$(dirname "$0")/../src"}

declare -A rank
for i in "${!order[@]}"; do rank[${order[$i]}]=$i; done

# framework/<area>/..., client/..., main/...
area_of() {
  case $1 in
    framework/*) local rest=${1#framework/}; echo "${rest%%/*}" ;;
    client/*) echo client ;;
    main/*) echo main ;;
    *) echo "" ;;
  esac
}

status=0
while IFS= read -r file; do
  relative=${file#"$root"/}
  area=$(area_of "$relative")
  if [ -z "${rank[$area]+x}" ]; then
    echo "$relative: area '$area' has no place in the layer order"
    status=1
    continue
  fi
  while IFS=: read -r line header; do
    for open in "${open_headers[@]}"; do
      [ "$header" = "$open" ] && continue 2
    done
    target=$(area_of "$header")
    [ -z "$target" ] && continue
    if [ -z "${rank[$target]+x}" ]; then
      echo "$relative:$line: includes $header of area '$target', which has no place in the layer order"
      status=1
    elif [ "${rank[$target]}" -gt "${rank[$area]}" ]; then
      echo "$relative:$line: $area includes $header of the higher area $target"
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" | sed -n 's/^\([0-9]*\):[^<"]*[<"]\([^>"]*\)[>"].*/\1:\2/p')
done < <(find "$root" -type f \( -name '*.h' -o -name '*.cpp' \) | sort)

if [ $status -eq 0 ]; then
  echo "layering: every include points down (${order[*]})"
fi
exit $status
