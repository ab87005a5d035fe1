# Sourced by the bench scripts with their arguments: goes to the project root,
# takes the program named by $1 or builds the release one, and makes a scratch
# folder, $work, removed on exit.
cd "$(dirname "${BASH_SOURCE[0]}")/.."
program=${1:-build/quorvane}
if [ $# -eq 0 ]; then
  [ -f build/CMakeCache.txt ] || cmake --preset default >/dev/null
  cmake --build --preset default --target quorvane >/dev/null
fi
[ -f "$program" ] && [ -x "$program" ] || { echo "no program at $program" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The floor program (bench/floor.cpp), linked as the default program is unless
# FLOOR_LINK says otherwise, as $work/floor.
build_floor() {
  # shellcheck disable=SC2086  # FLOOR_LINK holds several options
  c++ -std=c++17 -O2 ${FLOOR_LINK:--static-libstdc++ -static-libgcc} bench/floor.cpp -o "$work/floor"
}
