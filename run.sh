#!/usr/bin/env bash
# Installs what is missing, builds, and starts the workstation with the SANE
# test scanner available.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/deps.sh
[ -f build/build.ninja ] || cmake --preset default
cmake --build --preset default
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are unset): the workstation window cannot open here."
  echo "Run ./run.sh from a desktop session, or under 'xvfb-run -a ./run.sh'."
  echo "Running the headless demonstration instead."
  echo
  exec scripts/demo.sh
fi
exec build/bin/quiredesk "$@"
