#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds plain and with the sanitizers, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
for variant in plain sanitize; do
  opts=(-DMOVRA_SANITIZE=OFF)
  [ "$variant" = sanitize ] && opts=(-DMOVRA_SANITIZE=ON)
  echo "=== $variant build"
  bash "$top/tools/build.sh" "$top/build/$variant" "${opts[@]}"
  echo "=== $variant tests"
  # Twice the cores: many tests spend part of their time waiting on other
  # processes (the simulator, the display, the bus).
  ctest --test-dir "$top/build/$variant" --output-on-failure -j "$(($(nproc) * 2))" || status=1
done
exit $status
