#!/usr/bin/env bash
# Runs a program inside a private D-Bus session with a real, unlocked Secret Service
# (gnome-keyring) and a temporary home, so tests never touch the user's keyring.
#   scripts/with-secret-service.sh PROGRAM [ARGS...]
# Exits with the program's status; clean-up never changes it.
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/corvane-secrets-XXXXXX")"
trap 'status=$?; rm -rf "$scratch" || true; exit $status' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# The keyring daemon is stopped, and awaited, before the session ends: left to leave with the
# bus, it can still be saving the new login keyring while the scratch folder is removed.
dbus-run-session -- bash -c '
    set -euo pipefail
    printf "test" | gnome-keyring-daemon --unlock --replace --daemonize --components=secrets >/dev/null
    # The daemon is forked off before it takes its name on the bus; the program starts once it has.
    gdbus wait --session --timeout 10 org.freedesktop.secrets
    keyring="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets | awk "{ print \$2 }")"
    status=0
    "$@" || status=$?
    kill "$keyring" 2>/dev/null && timeout 10 tail --pid="$keyring" -f /dev/null || true
    exit "$status"
' corvane-secret-service "$@"
