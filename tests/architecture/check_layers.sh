#!/usr/bin/env bash
# Fails on any #include under src/ that points up a layer. The layers, from
# the bottom: resources (data only), platform, framework, memory, image, ops,
# api, ui. A file may include its own layer, any layer below it and the public
# header lumivo.h. Argument: the repository's root.
set -uo pipefail
root="$1"
layers=(resources platform framework memory image ops api ui)
rank() {
  local i
  for i in "${!layers[@]}"; do
    if [ "${layers[$i]}" = "$1" ]; then echo "$i"; return; fi
  done
  echo -1
}

failures=0
checked=0
while IFS= read -r file; do
  relative="${file#"$root/src/"}"
  own=$(rank "${relative%%/*}")
  if [ "$own" -lt 0 ]; then
    echo "FAIL $relative: not in a known layer"; failures=$((failures + 1)); continue
  fi
  while IFS=: read -r line target; do
    checked=$((checked + 1))
    case "$target" in
      lumivo.h | windows.h) continue ;;
    esac
    if [ "${target#*/}" = "$target" ]; then
      echo "FAIL $relative:$line: \"$target\" names no layer"; failures=$((failures + 1))
      continue
    fi
    theirs=$(rank "${target%%/*}")
    if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$own" ]; then
      echo "FAIL $relative:$line: includes \"$target\" from above its layer"
      failures=$((failures + 1))
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
           sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/')
done < <(find "$root/src" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.rc' \) | sort)

echo "layers: $checked includes checked, $failures failed"
[ "$failures" -eq 0 ]
