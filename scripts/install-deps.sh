#!/usr/bin/env bash
# Installs the Debian 12 packages Quillmark needs to build, run and test, when missing.
set -euo pipefail
PACKAGES=(
  g++ cmake ninja-build ccache pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-image-formats-plugins libgl-dev
  libsqlitecpp-dev libsqlite3-dev
  fonts-dejavu-core fontconfig shared-mime-info desktop-file-utils xdg-utils
  ca-certificates tzdata
  poppler-utils
  libxtst-dev libxcb1-dev
)
PACKAGES+=("$@") # a build of its own may ask for more (scripts/test-sanitized.sh)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
