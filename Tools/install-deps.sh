#!/usr/bin/env bash
# Installs everything Vintaro needs to build and test, by Debian package name, and the
# font from its npm package. Safe to run again: it installs only what is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    build-essential cmake ninja-build pkg-config git
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    libgl-dev
    libgtest-dev googletest libbenchmark-dev
    lilv-utils liblilv-dev jalv jackd2
    xvfb xauth x11-utils
    groff
    sox
    clang libclang-rt-14-dev llvm
    nodejs npm
)

missing=()
for p in "${packages[@]}"; do
    # A Node.js build that bundles npm (and conflicts with the npm package) is enough.
    [ "$p" = npm ] && command -v npm >/dev/null && continue
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

# The editor's font, Source Sans Pro Regular (SIL Open Font License), from its npm package
# into the git-ignored node_modules/ at the top of the tree; the build embeds it from there.
font_version=3.6.0
if [ ! -f node_modules/source-sans-pro/OTF/SourceSansPro-Regular.otf ]; then
    npm install --no-save --no-audit --no-fund --no-package-lock --prefix "$PWD" "source-sans-pro@${font_version}"
fi
