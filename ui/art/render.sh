#!/usr/bin/env bash
# Redraws the shipped images from the sources in this folder. Needs chromium (for the
# banner's filters and fonts) and ImageMagick; the build itself needs neither.
set -euo pipefail
cd "$(dirname "$0")"
out=../public
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

shot() { # svg width height png
  chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --force-device-scale-factor=1 \
    --allow-file-access-from-files --default-background-color=00000000 \
    --window-size="$2,$3" --screenshot="$4" "file://$PWD/$1" >/dev/null 2>&1
}

shot wisps_banner.svg 840 520 "$tmp/banner.png"
convert "$tmp/banner.png" -strip -define png:compression-level=9 "$out/wisps_banner.png"

shot wisps_icon.svg 256 256 "$tmp/icon.png"
convert "$tmp/icon.png" -define icon:auto-resize=256,64,48,32,16 "$out/wisps.ico"
# The windows' default icon, built into the program as raw 32 x 32 RGBA.
convert "$tmp/icon.png" -resize 32x32 -depth 8 rgba:../../shell/window_icon.rgba
