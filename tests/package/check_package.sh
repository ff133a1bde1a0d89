#!/usr/bin/env bash
# Builds the Debian package from a build tree, checks it with lintian, unpacks
# it into a temporary root and uses what it installed there: the example link
# with the installed programs, every installed man page, --version.
#
# Usage: check_package.sh BUILD_DIR SOURCE_DIR VERSION PROGRAM...
# The lintian warnings that may remain are the rows of the README's table
# "What lintian says" that begin with `W`; any error, and any warning that
# table does not list (or a listed one that no longer appears), fails.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
version=$3
shift 3
programs=("$@")

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The package, built as `make package` builds it but into a folder of its own.
"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -B "$tmp/pkg" > "$tmp/cpack.log" 2>&1 || {
  cat "$tmp/cpack.log"
  exit 1
}
deb="$tmp/pkg/qrxlnk_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL: no $deb"; ls "$tmp/pkg"; exit 1; }
echo "package: $(basename "$deb")"

# lintian: no errors; warnings exactly those the README lists and justifies.
lintian --tag-display-limit 0 "$deb" > "$tmp/lintian.log" 2> /dev/null || true
sed 's/^/lintian: /' "$tmp/lintian.log"
grep -q '^E: ' "$tmp/lintian.log" && fail "lintian reports errors"
sed -n 's/^W: qrxlnk[^:]*: \([a-z0-9+.-]*\).*/\1/p' "$tmp/lintian.log" | sort -u > "$tmp/warnings"
sed -n 's/^| `W` | `\([a-z0-9+.-]*\)` |.*/\1/p' "$source/README.md" | sort -u > "$tmp/justified"
if ! diff "$tmp/justified" "$tmp/warnings" > "$tmp/warnings.diff"; then
  fail "lintian's warnings differ from the README's table (< README only, > lintian only):"
  cat "$tmp/warnings.diff"
fi

# The control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = qrxlnk ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Section)" = devel ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Computed from the programs' shared libraries.
field Depends | grep -q 'libc6 (>= ' || fail "Depends lacks libc6: $(field Depends)"

root="$tmp/root"
dpkg-deb -x "$deb" "$root"
usr="$root/usr"

# Exactly the programs, stripped, each with its man page and its completion.
(cd "$usr/bin" && ls) | sort > "$tmp/installed"
printf '%s\n' "${programs[@]}" | sort > "$tmp/expected"
diff "$tmp/expected" "$tmp/installed" > /dev/null || fail "usr/bin holds $(tr '\n' ' ' < "$tmp/installed")"
for p in "${programs[@]}"; do
  file -b "$usr/bin/$p" | grep -q ', stripped' || fail "$p is not stripped: $(file -b "$usr/bin/$p")"
  [ -f "$usr/share/man/man1/$p.1.gz" ] || fail "no man page for $p"
  [ -f "$usr/share/bash-completion/completions/$p" ] || fail "no bash completion for $p"
done
for f in doc/qrxlnk/README.md doc/qrxlnk/copyright doc/qrxlnk/changelog.gz doc/qrxlnk/examples/motor/motor.cmd \
  qrxlnk/report.schema.json; do
  [ -f "$usr/share/$f" ] || fail "no /usr/share/$f"
done
for schema in "$source"/docs/*.schema.json; do
  cmp -s "$schema" "$usr/share/qrxlnk/$(basename "$schema")" || fail "schema $(basename "$schema") not installed"
done
# The changelog's latest entry is this version.
top=$(gzip -dc "$usr/share/doc/qrxlnk/changelog.gz" | head -n 1)
[[ "$top" == "qrxlnk ($version) "* ]] || fail "the changelog's latest entry is not $version: $top"

# Every man page formats without a warning and has its sections.
for page in "$usr"/share/man/man1/*.1.gz; do
  name=$(basename "$page" .1.gz)
  if ! MANWIDTH=80 man --warnings -l "$page" > "$tmp/page.txt" 2> "$tmp/page.err"; then
    fail "man -l $name failed"
  fi
  if [ -s "$tmp/page.err" ]; then
    fail "man -l $name warns:"
    cat "$tmp/page.err"
  fi
  # The page's footer names this version.
  gzip -dc "$page" | grep -q "^\.TH .* \"qrxlnk $version\"" || fail "man page $name does not say qrxlnk $version"
  for section in NAME SYNOPSIS DESCRIPTION DIAGNOSTICS "EXIT STATUS" "SEE ALSO"; do
    grep -q "^$section\$" "$tmp/page.txt" || fail "man page $name has no $section"
  done
  echo "man -l $name: $(wc -l < "$tmp/page.txt") lines"
done

# The installed programs report this version.
"$usr/bin/qrxlnk" --version > "$tmp/version.txt" || fail "qrxlnk --version: status $?"
head -n 1 "$tmp/version.txt" | grep -qx "qrxlnk $version" || fail "qrxlnk --version says: $(head -n 1 "$tmp/version.txt")"
sed 's/^/qrxlnk --version: /' "$tmp/version.txt"

# The guide's example, linked from the installed copy with the installed
# programs, gives the same files as the build tree's programs.
cp -r "$usr/share/doc/qrxlnk/examples" "$tmp/examples"
export SOURCE_DATE_EPOCH=1700000000 TZ=UTC
if bash "$tmp/examples/motor/run.sh" "$usr/bin" > "$tmp/example.log" 2>&1; then
  grep -qx 'No Errors, No Warnings' "$tmp/example.log" || fail "the example link did not end cleanly"
else
  fail "the example link failed:"
  cat "$tmp/example.log"
fi
out="$tmp/examples/motor/out"
mkdir "$tmp/again"
cp "$out"/*.obj "$out/motor.cmd" "$tmp/again/"
(cd "$tmp/again" && "$build/bin/qrxlnk" -i -o motor.out main.obj lib.obj motor.cmd > /dev/null) ||
  fail "the build tree's link of the example failed"
for f in motor.out motor.map; do
  cmp -s "$out/$f" "$tmp/again/$f" || fail "$f differs between the installed and the built programs"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "package checked"
