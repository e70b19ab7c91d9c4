#!/usr/bin/env bash
# Builds the Debian package from the build directory's CPack configuration
# into a temporary directory and checks it: its name, its control fields
# (Depends found by dpkg-shlibdeps, Section), its files, the program
# extracted from it, and lintian (no errors, no warnings).
# Usage: check-package.sh BUILD_DIR APP_ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/common.sh"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
arch=$(dpkg --print-architecture)
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; finish; }
deb="$tmp/out/valvegear_${version}_${arch}.deb"
[[ -f "$deb" ]] || { fail "no $deb; cpack made: $(ls "$tmp/out")"; finish; }

info=$(dpkg-deb --info "$deb")
field() { dpkg-deb --field "$deb" "$1"; }
[[ $(field Package) == valvegear ]] || fail "Package: $(field Package)"
[[ $(field Version) == "$version" ]] || fail "Version: $(field Version)"
[[ $(field Architecture) == "$arch" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) =~ ^(science|education)$ ]] || fail "Section: $(field Section)"
depends=$(field Depends)
names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for lib in libc6 libgtk2.0-0 libx11-6 libstdc++6; do
  grep -qxF "$lib" <<<"$names" || fail "Depends lacks $lib: $depends"
done
grep -q "^ Description: " <<<"$info" || fail "no Description"
[[ $(field Description | wc -l) -ge 3 ]] || fail "the description has no long text"

# dpkg-deb lists ./usr/...; the files alone, relative to /usr.
contents=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./usr/||' | LC_ALL=C sort)
diff -u <(expected_files "$id" valvegear.1.gz) <(echo "$contents") >"$tmp/files.diff" ||
  fail "the package's files differ from the expected list:
$(cat "$tmp/files.diff")"
dpkg-deb --contents "$deb" | awk '{print $2}' | grep -qv '^root/root$' && fail "files not owned by root"

dpkg-deb -x "$deb" "$tmp/x"
got=$("$tmp/x/usr/bin/valvegear" --version) || fail "the extracted valvegear --version failed"
[[ $got == "valvegear $version" ]] || fail "the extracted valvegear --version says: $got"
file -b "$tmp/x/usr/share/doc/valvegear/copyright" | grep -q gzip && fail "copyright is compressed"
grep -q "^License: Expat" "$tmp/x/usr/share/doc/valvegear/copyright" || fail "copyright names no MIT (Expat) licence"

if command -v lintian >/dev/null; then
  # Errors and warnings fail; informational tags are explained in docs/install.md.
  report=$(lintian "$deb" 2>&1 | grep -E '^[EW]: ' || true)
  [[ -z "$report" ]] || fail "lintian: $report"
else
  fail "lintian is not installed (scripts/setup-deps.sh installs it)"
fi

finish
