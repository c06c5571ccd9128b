#!/usr/bin/env bash
# Formats the C++ of the plug-in, the host, the tools, the tests, the benchmarks and the fuzz
# targets with clang-format 14 and the repository's .clang-format.
#   --check   change nothing: list the files that are not formatted and exit 1 if there are any
#   VOCALITH_CLANG_FORMAT  the clang-format to run (default: clang-format-14, else clang-format)
set -euo pipefail

Root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$Root"

bCheck=false
case "${1:-}" in
	"") ;;
	--check) bCheck=true ;;
	*)
		echo "usage: $0 [--check]" >&2
		exit 2
		;;
esac

ClangFormat=${VOCALITH_CLANG_FORMAT:-}
if [ -z "$ClangFormat" ]; then
	ClangFormat=$(command -v clang-format-14 || command -v clang-format || true)
fi
if [ -z "$ClangFormat" ]; then
	echo "clang-format not found: run scripts/setup.sh" >&2
	exit 2
fi
# Another major version lays some constructs out differently, and the check would disagree with it.
if ! "$ClangFormat" --version | grep -q 'version 14\.'; then
	echo "$ClangFormat is not clang-format 14: $("$ClangFormat" --version)" >&2
	exit 2
fi

# Tracked and new files, never what .gitignore leaves out (build trees, generated reflection code).
mapfile -t Files < <(git ls-files --cached --others --exclude-standard -- \
	'Source/*.cpp' 'Source/*.h' 'Host/*.cpp' 'Host/*.h' 'Tools/*.cpp' 'Tools/*.h' \
	'Tests/*.cpp' 'Tests/*.h' 'Benchmarks/*.cpp' 'Benchmarks/*.h' 'Fuzz/*.cpp' 'Fuzz/*.h' | sort -u \
	| while read -r File; do [ -f "$File" ] && echo "$File"; done)

if [ ${#Files[@]} -eq 0 ]; then
	echo "no C++ files found under $Root" >&2
	exit 2
fi
# A .clang-format that clang-format cannot read would otherwise pass every file unnoticed.
"$ClangFormat" --style=file --dump-config "${Files[0]}" >/dev/null

if ! $bCheck; then
	printf '%s\0' "${Files[@]}" | xargs -0 -n 32 -P "$(nproc)" "$ClangFormat" -i --style=file
	exit 0
fi

# A dry run names each file that would change in a "code should be clang-formatted" error.
mapfile -t Unformatted < <(printf '%s\0' "${Files[@]}" \
	| xargs -0 "$ClangFormat" --style=file --dry-run --Werror --ferror-limit=1 2>&1 \
	| sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#Unformatted[@]} -gt 0 ]; then
	printf '%s\n' "${Unformatted[@]}"
	echo "${#Unformatted[@]} files are not formatted: run bash scripts/format.sh" >&2
	exit 1
fi
