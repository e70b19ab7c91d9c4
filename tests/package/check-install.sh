#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks the result: exactly
# the expected files, icons of the right sizes, a desktop entry and AppStream
# metadata that their validators accept, and a manual page that man renders
# without a warning and that names every option, key and command, with
# each command's own options.
# Usage: check-install.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=/opt/valvegear-test
DESTDIR="$tmp/root" cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"
root="$tmp/root$prefix"

diff -u <(expected_files "$id" valvegear.1) <(files_under "$root") >"$tmp/files.diff" ||
  fail "installed files differ from the expected list:
$(cat "$tmp/files.diff")"
[[ -x "$root/bin/valvegear" ]] || fail "bin/valvegear is not executable"

for size in 16 32 48 64 128 256; do
  png="$root/share/icons/hicolor/${size}x${size}/apps/$id.png"
  file -b "$png" | grep -q "^PNG image data, $size x $size," ||
    fail "$png: $(file -b "$png"), expected a $size x $size PNG"
done
svg="$root/share/icons/hicolor/scalable/apps/$id.svg"
file -b "$svg" | grep -q "SVG" || fail "$svg: $(file -b "$svg"), expected SVG"

desktop="$root/share/applications/$id.desktop"
out=$(desktop-file-validate "$desktop" 2>&1) || fail "desktop-file-validate: $out"
[[ -z "$out" ]] || fail "desktop-file-validate says: $out"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"
grep -qx "Exec=valvegear" "$desktop" || fail "the desktop entry does not start valvegear"

metainfo="$root/share/metainfo/$id.metainfo.xml"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $out"
for want in "<id>$id</id>" "<metadata_license>CC0-1.0</metadata_license>" \
            "<project_license>MIT</project_license>" "<release version=\"$version\"" \
            "<launchable type=\"desktop-id\">$id.desktop</launchable>" "<screenshot type=\"default\">"; do
  grep -qF "$want" "$metainfo" || fail "the metainfo lacks $want"
done

man="$root/share/man/man1/valvegear.1"
warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$man" 2>&1 >"$tmp/man.txt") ||
  fail "man -l failed: $warnings"
[[ -z "$warnings" ]] || fail "man -l warns: $warnings"
# Every option of --help and every key appears in the rendered page.
options=$("$root/bin/valvegear" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[[ -n "$options" ]] || fail "no options in valvegear --help"
for option in $options; do
  grep -qF -- "$option" "$tmp/man.txt" || fail "the manual page does not mention $option"
done
# Every command that --help lists has its own part, with each of its options.
commands=$("$root/bin/valvegear" --help | awk '/^Subcommands:$/ {list = 1; next} list && /^  [a-z]/ {print $1}')
for command in design poses fidelity events plot render frames; do
  grep -qx "$command" <<<"$commands" || fail "valvegear --help does not list the command $command"
done
for command in $commands; do
  # The command's part: from its heading to the next heading.
  part=$(awk -v head="   valvegear $command " 'index($0, head) == 1 {on = 1; next} on && /^( |  |   )?[^ ]/ {exit} on' "$tmp/man.txt")
  [[ -n "$part" ]] || { fail "the manual page has no part for the command $command"; continue; }
  for option in $("$root/bin/valvegear" "$command" --help | grep -oE -- '--[a-z][a-z-]*' | grep -vx -- --help | sort -u); do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|\$)" <<<"$part" || fail "the manual page's part for $command does not mention $option"
  done
done
for key in Space "Page Up" "Page Down" Home End F11 Ctrl+Q Ctrl+W "keypad +" "Keys in the window" "EXIT STATUS"; do
  grep -qF -- "$key" "$tmp/man.txt" || fail "the manual page does not mention $key"
done
# EXAMPLES shows every command (and the window).
examples=$(awk '/^EXAMPLES$/ {on = 1; next} on && /^[A-Z]/ {exit} on' "$tmp/man.txt")
[[ -n "$examples" ]] || fail "the manual page has no EXAMPLES"
for command in $commands; do
  grep -qE -- "^ +valvegear $command( |\$)" <<<"$examples" || fail "the manual page's EXAMPLES do not show $command"
done
grep -qE -- '^ +valvegear --' <<<"$examples" || fail "the manual page's EXAMPLES do not show the window's flags"
grep -qF "valvegear $version" "$tmp/man.txt" || fail "the manual page does not carry version $version"

finish
