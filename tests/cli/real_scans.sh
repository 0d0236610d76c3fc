# Sourced by the tests on real scans: sets scans to ../shared/scans beside the
# repository or, for a worktree, beside its main checkout, or exits 0 after
# saying the test named by $1 is skipped when there are none.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scans="$root/../shared/scans"
if [ ! -d "$scans" ] && common="$(git -C "$root" rev-parse --git-common-dir 2>/dev/null)"; then
  scans="$(cd "$root" && cd "$common/.." && pwd)/../shared/scans"
fi
if [ ! -d "$scans" ]; then
  echo "$1: skipped, no $scans"
  exit 0
fi
