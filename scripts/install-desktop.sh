#!/usr/bin/env bash
# Registers the .desktop file, the icon and the MIME types of company files (.qmkd) and
# backups (.qmkb) in the user's local share folder.
set -euo pipefail
cd "$(dirname "$0")/.."
DATA="${XDG_DATA_HOME:-$HOME/.local/share}"
mkdir -p "$DATA/applications" "$DATA/mime/packages" "$DATA/icons/hicolor/scalable/apps"
BIN="$PWD/build/Quillmark"
# The program's path goes into Exec= as one quoted argument, so a folder name with blanks or
# with the characters a desktop entry treats specially still names the program.
QUOTED="\"$(printf '%s' "$BIN" | sed -e 's/\\/\\\\\\\\/g' -e 's/["`$]/\\\\&/g' -e 's/%/%%/g')\""
while IFS= read -r line || [ -n "$line" ]; do
  case "$line" in
    *@QUILLMARK_BIN@*) printf '%s%s%s\n' "${line%%@QUILLMARK_BIN@*}" "$QUOTED" "${line#*@QUILLMARK_BIN@}" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < resources/quillmark.desktop > "$DATA/applications/quillmark.desktop"
cp resources/quillmark-mime.xml "$DATA/mime/packages/quillmark.xml"
cp resources/images/quillmark.svg "$DATA/icons/hicolor/scalable/apps/quillmark.svg"
command -v update-mime-database >/dev/null && update-mime-database "$DATA/mime" >/dev/null 2>&1 || true
command -v update-desktop-database >/dev/null && update-desktop-database "$DATA/applications" >/dev/null 2>&1 || true
