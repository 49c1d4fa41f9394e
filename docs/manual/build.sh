#!/usr/bin/env bash
# Builds the user manual docs/manual/Vintaro.pdf (or the file named as the first argument)
# from its groff source with the ms macros. Needs the Debian package groff.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/Vintaro.pdf}"

if ! command -v groff > /dev/null; then
    echo "groff is missing: run Tools/install-deps.sh" >&2
    exit 1
fi

tmp="$(mktemp "${out}.XXXXXX")"
trap 'rm -f "$tmp"' EXIT
# -k: UTF-8 input through preconv; -ms: the ms macros; -Tpdf: groff's own PDF output.
groff -k -ms -Tpdf "$here/Vintaro.ms" > "$tmp"
chmod 644 "$tmp"
mv "$tmp" "$out"
trap - EXIT
echo "manual: $out"
