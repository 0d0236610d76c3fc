#!/usr/bin/env bash
# The native build installed into a fresh prefix, as scripts/install does it,
# works from there alone: the CLI, its manual page and completion, the Python
# package, and a saved selection kept in the user's configuration folder, not
# beside the installed library. Argument: the build folder.
set -uo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
failures=0
passes=0
ok() { passes=$((passes + 1)); }
fail() { echo "FAIL $1"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || {
  cat "$work/install.log"; echo "FAIL install"; exit 1; }
lumivo="$prefix/bin/lumivo"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME"
"$lumivo" --version >"$work/out" 2>&1 && grep -q '^lumivo ' "$work/out" && ok ||
  fail "version: $(cat "$work/out")"
# Nothing installed looks for its libraries in the build tree.
for f in "$lumivo" "$prefix"/lib*/liblumivo*.so*; do
  if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then fail "run path of $f: $(readelf -d "$f" | grep PATH)"; else ok; fi
done
page="$(find "$prefix" -name lumivo.1)"
[ -n "$page" ] && MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'lumivo' && ok || fail "man -l $page"
MANPATH="$prefix/share/man" man -w lumivo 2>/dev/null | grep -qF "$prefix" && ok || fail "man lumivo"
completion="$prefix/share/bash-completion/completions/lumivo"
words=$(bash -c 'source "$1"; COMP_WORDS=(lumivo cor); COMP_CWORD=1; _lumivo; echo "${COMPREPLY[*]}"' _ "$completion" 2>/dev/null)
[ "$words" = correct ] && ok || fail "completion: '$words'"
if [ -d "$build/python/lumivo" ]; then
  PYTHONPATH="$prefix/lib/python3/dist-packages" /usr/bin/python3 -c \
    'import lumivo, sys; sys.exit(0 if lumivo.__file__.startswith(sys.argv[1]) else 1)' "$prefix" \
    2>"$work/err" && ok || fail "python: $(cat "$work/err")"
fi
# The saved selection goes to $XDG_CONFIG_HOME/lumivo, never beside the library.
"$lumivo" select crop,deskew 2>"$work/err" && ok || fail "select: $(cat "$work/err")"
grep -q 'TotalOperations=2' "$XDG_CONFIG_HOME/lumivo/Lumivo.ini" 2>/dev/null && ok ||
  fail "select: no $XDG_CONFIG_HOME/lumivo/Lumivo.ini"
[ -z "$(find "$prefix" -name Lumivo.ini)" ] && ok || fail "select: $(find "$prefix" -name Lumivo.ini)"
[ "$("$lumivo" select)" = crop,deskew ] && ok || fail "select: reads $("$lumivo" select)"
"$build/make_page" "$work/page.bmp" angle=2 width=200 height=240 >/dev/null
"$lumivo" correct -q "$work/page.bmp" "$work/out.bmp" && [ -s "$work/out.bmp" ] && ok ||
  fail "correct: the installed library did not replay the selection"
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
