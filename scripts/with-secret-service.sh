#!/usr/bin/env bash
# Runs a program inside a private D-Bus session with a real, unlocked Secret Service
# (gnome-keyring) and a temporary home, so tests never touch the user's keyring.
#   scripts/with-secret-service.sh PROGRAM [ARGS...]
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/corvane-secrets-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# The keyring daemon leaves with the session bus when dbus-run-session ends.
dbus-run-session -- bash -c '
    set -euo pipefail
    printf "test" | gnome-keyring-daemon --unlock --replace --daemonize --components=secrets >/dev/null
    exec "$@"
' corvane-secret-service "$@"
