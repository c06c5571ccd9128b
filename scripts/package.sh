#!/usr/bin/env bash
# Writes dist/Vocalith-<VersionName>.zip: the folder Vocalith/ that a game project puts in its
# Plugins/ folder (scripts/package-files.txt lists what it holds).
#   VOCALITH_DIST_DIR  where the zip goes (default: dist/)
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
Dist=${VOCALITH_DIST_DIR:-$Root/dist}
NoticeText="Copyright (c) 2026 Vocalith. Licensed under the MIT License; see LICENSE."
Notice="// $NoticeText"
# XML has no line comments: its files open with the notice as an XML comment.
XmlNotice="<!-- $NoticeText -->"

Version=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["VersionName"])' "$Root/Vocalith.uplugin")
Changelog=$(sed -n 's/^## //p' "$Root/CHANGELOG.md" | head -n 1)
if [ "$Changelog" != "$Version" ]; then
	echo "package.sh: Vocalith.uplugin says version $Version, but the newest heading of CHANGELOG.md is '$Changelog'." >&2
	exit 1
fi

Unmarked=$(cd "$Root" && find Source -type f -print0 | sort -z | while IFS= read -r -d '' File; do
	case "$File" in
		*.xml) Expected=$XmlNotice ;;
		*) Expected=$Notice ;;
	esac
	[ "$(head -n 1 "$File")" = "$Expected" ] || echo "$File"
done)
if [ -n "$Unmarked" ]; then
	echo "package.sh: these files do not open with the line \"$Notice\" (\"$XmlNotice\" for XML):" >&2
	echo "$Unmarked" >&2
	exit 1
fi

Stage=$(mktemp -d)
trap 'rm -rf "$Stage"' EXIT
Plugin=$Stage/Vocalith
mkdir -p "$Plugin/Config" "$Plugin/Resources"
cp "$Root/Vocalith.uplugin" "$Root/LICENSE" "$Root/CHANGELOG.md" "$Plugin/"
cp "$Root/Docs/UserGuide.md" "$Plugin/README.md"
cp "$Root/Config/FilterPlugin.ini" "$Plugin/Config/"
cp -r "$Root/Source" "$Plugin/"
python3 "$Root/scripts/icon.py" "$Plugin/Resources/Icon128.png"

mkdir -p "$Dist"
Zip=$Dist/Vocalith-$Version.zip
rm -f "$Zip"
(cd "$Stage" && find Vocalith -type f | LC_ALL=C sort | zip -q -X -D "$Zip" -@)
echo "Wrote $Zip ($(stat -c %s "$Zip") bytes)."
