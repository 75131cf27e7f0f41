#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kestrin need.
# Does nothing when every package is already present.
set -euo pipefail

PACKAGES=(
    make
    cmake
    ninja-build
    g++
    clang
    libclang-rt-14-dev
    libgtest-dev
    libgmock-dev
    libbenchmark-dev
    libutfcpp-dev
    libjemalloc-dev
    libpcre2-dev
    pkg-config
    qt6-base-dev
    qt6-tools-dev
    qt6-l10n-tools
    xvfb
    xauth
    fonts-noto-cjk
    dpkg-dev
    file
    desktop-file-utils
    git
    openjdk-17-jdk-headless
)

missing=()
for pkg in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$pkg")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: missing Debian packages: ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: not running as root; install them with:" >&2
    echo "    sudo $0" >&2
    echo "or: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends "${missing[@]}"
