#!/usr/bin/env bash
# Sets up a fresh Debian machine, builds, and runs the program connected to the
# simulated programmer on loopback. With a display the main window stays until
# the operator closes it; without one the program runs on a virtual display,
# connects, saves a picture of its main window and ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/setup.sh"
# Only what this run starts: the program (with the checker library beside it)
# and the simulator; the test command builds the rest.
MOVRA_BUILD_TARGETS="remote movra-sim" bash "$top/tools/build.sh" "$top/build/plain" -DMOVRA_SANITIZE=OFF
bin=$top/build/plain

# Everything this run writes stays in one scratch folder in the build tree.
run=$top/build/run
rm -rf "$run"
mkdir -p "$run/home"

coproc SIM { exec "$bin/devsim/movra-sim" --tcp 0 --trace "$run/sim.trace"; }
sim_pid=$SIM_PID
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT
read -r -t 30 kind addr port <&"${SIM[0]}" || { echo "movra-sim did not start" >&2; exit 1; }
[ "$kind $addr" = "tcp 127.0.0.1" ] || { echo "movra-sim said: $kind $addr $port" >&2; exit 1; }
echo "simulated programmer on 127.0.0.1:$port (trace: $run/sim.trace)"

# The per-user Remote.ini, from the shipped one, pointed at the simulator
# over Ethernet (the port is written in hex).
sed -e "s/^TARGET_ADDRESS_COMM=.*/TARGET_ADDRESS_COMM=1/" \
    -e "s/^TARGET_ADDRESS=.*/TARGET_ADDRESS=127.0.0.1/" \
    -e "s/^TARGET_ADDRESS_PORT=.*/TARGET_ADDRESS_PORT=$(printf %04X "$port")/" \
    "$bin/app/Remote.ini" >"$run/home/Remote.ini"
cp "$bin/app/remote2.ini" "$run/home/remote2.ini"
# Start in REMOTE mode, without the mode question.
printf '[Basic]\nStart_Mode=True\n' >"$run/home/registry.ini"
export MOVRA_REMOTE_HOME=$run/home

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$bin/app/remote"
else
  png=$run/remote-main-window.png
  xvfb-run -a -s "-screen 0 1280x1024x24" "$bin/app/remote" --screenshot "$png"
  echo "main window saved to $png"
fi
