#!/usr/bin/env bash
# Installs every Debian package listed in scripts/packages.txt that is missing.
# Idempotent and quiet when everything is present.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
list="${1:-$here/packages.txt}"

mapfile -t wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$list" | grep -v '^$')

missing=()
for pkg in "${wanted[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
    [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done

# npm comes with some builds of nodejs; Debian ships it as a package of its own.
command -v npm >/dev/null || missing+=(npm)

# Node packages of the test clients go into a folder of the build, never globally.
install_node_packages() {
    local npm_list="$here/npm-packages.txt" prefix="${CORVANE_NODE_PREFIX:-$here/../build/node}"
    [[ -f "$npm_list" ]] && command -v npm >/dev/null || return 0
    mapfile -t node_wanted < <(sed -e 's/#.*//' -e 's/[[:space:]]//g' "$npm_list" | grep -v '^$')
    [[ ${#node_wanted[@]} -eq 0 ]] && return 0
    local stamp="$prefix/.installed" want
    want="$(printf '%s\n' "${node_wanted[@]}")"
    [[ -f "$stamp" && "$(cat "$stamp")" == "$want" ]] && return 0
    mkdir -p "$prefix"
    echo "setup: installing node packages ${node_wanted[*]} into $prefix"
    npm install --silent --no-audit --no-fund --prefix "$prefix" "${node_wanted[@]}" >/dev/null
    printf '%s\n' "$want" >"$stamp"
}

if [[ ${#missing[@]} -eq 0 ]]; then
    install_node_packages
    exit 0
fi

if [[ $(id -u) -eq 0 ]]; then
    sudo=()
elif command -v sudo >/dev/null; then
    sudo=(sudo)
else
    echo "setup: missing packages (${missing[*]}) and no sudo to install them" >&2
    exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
install_node_packages
