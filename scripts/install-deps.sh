#!/usr/bin/env bash
# Installs what building, running and testing need, and nothing when it is already there.
# Debian packages through apt-get; the interface's packages through npm ci.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake ninja-build pkg-config python3
  libgtk-3-dev libwebkit2gtk-4.1-dev libglib2.0-dev-bin
  nlohmann-json3-dev libcurl4-openssl-dev libarchive-dev libsodium-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fonts-dejavu-core fonts-noto-color-emoji
  espeak-ng
  # a command-line audio player for spoken replies (paplay plays through PulseAudio and PipeWire)
  pulseaudio-utils
  nodejs npm
  python3-websockets python3-cryptography python3-mnemonic
  # updates: libcrypto's SHA-256, which uses the processor's SHA instructions
  libssl-dev
  # the update tests sign releases with the real minisign tool
  minisign
)

# One query for the whole list: this runs before every build, so it must cost next to nothing.
declare -A installed=()
while read -r name state; do
  [ "$state" = installed ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
# node and npm may come from elsewhere than Debian; only ask apt for them when absent.
command -v node >/dev/null && missing=("${missing[@]/nodejs}")
command -v npm >/dev/null && missing=("${missing[@]/npm}")
read -r -a missing <<<"${missing[*]}"

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.install-stamp
  if [ ! -f "$stamp" ] || [ ui/package-lock.json -nt "$stamp" ]; then
    (cd ui && npm ci --no-audit --no-fund)
    touch "$stamp"
  fi
fi
