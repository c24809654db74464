#!/usr/bin/env bash
# Installs what is missing, builds Quillmark, registers its file types and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
bash scripts/install-desktop.sh || true
exec ./build/Quillmark "$@"
