#!/usr/bin/env bash
# build.sh DIR [cmake options...]: configures and builds one build tree (only
# the targets named in MOVRA_BUILD_TARGETS when it is set). The run and test
# commands share these defaults, so they never rebuild each other's tree from
# scratch.
set -euo pipefail
dir=$1; shift
top=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
  -DMOVRA_WITH_QT=ON "$@" >/dev/null
targets=()
for t in ${MOVRA_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$(nproc)" "${targets[@]}"
