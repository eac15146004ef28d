#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh"
bash "$top/tools/build.sh" "$top/build/plain"
"$top/build/plain/app/remote" --version
