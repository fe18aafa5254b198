#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Wixen need,
# but only those that are missing. Runs apt-get update once, when needed.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev libgl-dev libxkbcommon-dev libx11-dev
    libvterm-dev
    libgtest-dev
    xvfb xauth xdotool x11-utils fonts-dejavu-core
    # Reads the X primary selection as another program does.
    xclip
    # The stacks of a program that an end-to-end test finds not answering.
    gdb
    # The shells that "Cmd" is tested with, beside bash.
    zsh dash mksh
    # The packaging tests: the .deb, its checks, the desktop files' validators.
    dpkg-dev lintian appstream desktop-file-utils groff-base man-db
    # A message bus of its own for the file chooser's portal tests.
    dbus-daemon
    # What a screen reader hears: the accessibility bus and its Python side.
    at-spi2-core python3-pyatspi
    # The full-screen programs the end-to-end tests run in the grid.
    nano vim less procps git
    # The prompts the command box is tested at: input(), getpass, the REPL.
    python3
)
if [ "${1:-}" = "--bench" ]; then
    # The terminals the benchmarks run beside Wixen: xterm, Konsole and a
    # VTE terminal.
    packages+=(xterm konsole xfce4-terminal)
fi

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update
$sudo apt-get install -y --no-install-recommends "${missing[@]}"
