#!/usr/bin/env bash
# Runs a program inside a private D-Bus session with a real, unlocked Secret Service
# (gnome-keyring) and a temporary home, so tests never touch the user's keyring.
#   scripts/with-secret-service.sh PROGRAM [ARGS...]
# Exits with the program's status; clean-up never changes it.
set -euo pipefail

[[ $# -ge 1 ]] || { echo "usage: $0 PROGRAM [ARGS...]" >&2; exit 2; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/corvane-secrets-XXXXXX")"
clean_up() {
    # A keyring daemon that outlived the session may still be writing below the scratch folder.
    local try
    for try in 1 2 3 4 5 6 7 8 9 10; do
        rm -rf "$scratch" 2>/dev/null && return 0
        sleep 0.2
    done
    echo "$0: could not remove $scratch" >&2
}
trap 'status=$?; clean_up; exit $status' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_RUNTIME_DIR="$scratch/run"
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" XDG_CACHE_HOME="$scratch/cache"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL

# The keyring daemon is stopped, and awaited, before the session ends: left to leave with the
# bus, it can still be saving the new login keyring while the scratch folder is removed.
dbus-run-session -- bash -c '
    set -euo pipefail
    printf "test" | gnome-keyring-daemon --unlock --replace --daemonize --components=secrets >/dev/null
    # The daemon is forked off before it has taken its name on the bus; the program starts once it has.
    keyring=""
    for try in $(seq 1 200); do
        keyring="$(dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null \
            | awk "{ print \$2 }" || true)"
        [[ -z "$keyring" ]] || break
        sleep 0.05
    done
    [[ -n "$keyring" ]] || echo "$0: the keyring daemon did not come up on the session bus" >&2
    stop_keyring() {
        [[ -n "$keyring" ]] || return 0
        kill "$keyring" 2>/dev/null || return 0
        local try
        for try in $(seq 1 100); do
            kill -0 "$keyring" 2>/dev/null || return 0
            sleep 0.05
        done
    }
    status=0
    "$@" || status=$?
    stop_keyring
    exit "$status"
' corvane-secret-service "$@"
