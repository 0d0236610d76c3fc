#!/usr/bin/env bash
# Fails on any #include that points up a layer. The library's layers under
# src/, from the bottom: resources (data only), platform, framework, memory,
# image, ops, api, ui. A file may include its own layer, any layer below it
# and the public header lumivo.h. Above the whole library stand the hosts'
# layers: pagefiles/ (page files and packed DIBs), then host/ (the road of a
# page), then the hosts themselves (tools/lumivo, tools/make_page,
# python/lumivo/ext), which include a header of their own folder by its bare
# name and never one of another host (make_page also the page generator's of
# tests/support). Argument: the repository's root.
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

# LINE:TARGET of each #include "TARGET" of a file.
quoted_includes() {
  grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$1" |
    sed -E 's/^([0-9]+):[^"]*"([^"]+)".*/\1:\2/'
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
  done < <(quoted_includes "$file")
done < <(find "$root/src" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.rc' \) | sort)

# The hosts' layers, above every layer of the library.
host_rank() {
  case "$1" in
    pagefiles) echo 0 ;;
    host) echo 1 ;;
    tools/* | python/*) echo 2 ;;
    *) echo -1 ;;
  esac
}
for folder in pagefiles host tools/lumivo tools/make_page python/lumivo/ext; do
  own=$(host_rank "$folder")
  while IFS= read -r file; do
    relative="${file#"$root/"}"
    while IFS=: read -r line target; do
      checked=$((checked + 1))
      case "$target" in
        lumivo.h | windows.h) continue ;;
      esac
      if [ "${target#*/}" = "$target" ]; then
        # A bare name is a header of the file's own folder (make_page's
        # also of the page generator it writes out, tests/support).
        if [ ! -f "$root/$folder/$target" ] &&
           { [ "$folder" != tools/make_page ] || [ ! -f "$root/tests/support/$target" ]; }; then
          echo "FAIL $relative:$line: \"$target\" is no header of $folder"
          failures=$((failures + 1))
        fi
        continue
      fi
      prefix="${target%%/*}"
      [ "$(rank "$prefix")" -ge 0 ] && continue
      theirs=$(host_rank "$prefix")
      if [ "$theirs" -lt 0 ] || [ "$theirs" -gt "$own" ] || { [ "$own" -eq 2 ] && [ "$theirs" -eq 2 ]; }; then
        echo "FAIL $relative:$line: includes \"$target\" from above its layer"
        failures=$((failures + 1))
      fi
    done < <(quoted_includes "$file")
  done < <(find "$root/$folder" -maxdepth 1 -type f \( -name '*.cpp' -o -name '*.h' \) | sort)
done

echo "layers: $checked includes checked, $failures failed"
[ "$failures" -eq 0 ]
