#!/bin/sh
# Regenerates the program-made RTF samples from the sources in src/.
# Needs LibreOffice, pandoc and AbiWord (Debian: libreoffice-writer-nogui,
# pandoc, abiword); the test reads the checked-in results and does not run
# them. The expected texts (*.txt) are written by hand: check them when a
# program's new version writes a sample differently.
set -eu
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp src/notes.fodt "$work/libreoffice_notes.fodt"
soffice --headless -env:UserInstallation="file://$work/profile" \
    --convert-to rtf --outdir "$work" "$work/libreoffice_notes.fodt" >/dev/null
cp "$work/libreoffice_notes.rtf" libreoffice_notes.rtf

pandoc -s src/notes_pandoc.md -t rtf -o pandoc_notes.rtf

cp src/notes_abiword.html "$work/abiword_notes.html"
abiword --to=rtf --to-name="$work/abiword_notes.rtf" "$work/abiword_notes.html"
cp "$work/abiword_notes.rtf" abiword_notes.rtf

for f in libreoffice_notes.rtf pandoc_notes.rtf abiword_notes.rtf; do
    size=$(wc -c <"$f")
    [ "$size" -lt 51200 ] || { echo "$f is $size bytes, over 50 KB" >&2; exit 1; }
done
