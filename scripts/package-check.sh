#!/bin/sh
# The paths a packager and a user take, checked end to end:
#  1. the conventional build (no preset) as a packager runs it, with GCC and warnings as
#     errors (what passes here builds without -DZZQM_WERROR=ON too);
#  2. the release build, its Debian package, the package unpacked into a scratch root,
#     both programs and both man pages from there, and lintian on the package (an error
#     fails the run, warnings are shown).
# Usage: scripts/package-check.sh        (from any directory; builds in build/plain and
#                                          build/release)
set -eu
cd "$(dirname "$0")/.."
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0

echo "== conventional build (GCC, Release, warnings as errors)"
CC=gcc CXX=g++ cmake -S . -B build/plain -DCMAKE_BUILD_TYPE=Release -DZZQM_WERROR=ON
cmake --build build/plain

echo "== release build and Debian package"
cmake --preset release
cmake --build --preset release
# The project's one version, as CMake took it from project().
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/release/CPackConfig.cmake)
[ -n "$version" ] || { echo "no package version in build/release/CPackConfig.cmake"; exit 1; }
rm -f build/release/*.deb
(cd build/release && cpack -G DEB) >"$scratch/cpack.log" 2>&1 || { cat "$scratch/cpack.log"; exit 1; }
cat "$scratch/cpack.log"
# The package build is clean: CMake warns of nothing while packing.
if grep -q "CMake Warning" "$scratch/cpack.log"; then
  echo "FAIL: cpack printed a CMake warning"; fail=1
fi
deb=build/release/zzqm-kit_${version}_amd64.deb
[ -f "$deb" ] || { echo "no package $deb"; exit 1; }
dpkg-deb --info "$deb"
dpkg-deb --contents "$deb"

echo "== the package's dependencies, against this machine's packages"
# Each "name (>= version)" of Depends has to be installed here in that version or newer,
# as on the Debian 12 machine that built it.
dpkg-deb --field "$deb" Depends | tr ',' '\n' | while read -r name op version; do
  [ -n "$name" ] || continue
  op=${op#(}; version=${version%)}
  have=$(dpkg-query --show --showformat='${Version}' "$name" 2>/dev/null) || have=
  if [ -z "$have" ]; then
    echo "FAIL: $name is not installed"; exit 1
  elif [ -n "$version" ] && ! dpkg --compare-versions "$have" "$op" "$version"; then
    echo "FAIL: $name $have is not $op $version"; exit 1
  fi
  echo "$name $have satisfies ${op:-any} ${version:-version}"
done || fail=1

echo "== install into a scratch root"
# dpkg with a database of its own under the scratch root: the installation and the removal
# run as on a real system, with the dependencies (checked above) taken as present.
root=$scratch/root
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
: >"$root/var/lib/dpkg/status"
dpkg --root="$root" --force-depends --force-script-chrootless --install "$deb" 2>&1 |
  grep -v -e 'dependency problems' -e 'depends on' -e 'is not installed' || true
[ -x "$root/usr/bin/appform" ] && [ -x "$root/usr/bin/picshow" ] || { echo "FAIL: not installed"; exit 1; }

echo "== the installed programs"
for program in appform picshow; do
  bin=$root/usr/bin/$program
  if ! file "$bin" | grep -q ', stripped'; then
    echo "FAIL: $bin is not stripped"; fail=1
  fi
  if grep -q -- '--version' "$program/main.cpp"; then
    out=$("$bin" --version </dev/null) || { echo "FAIL: $program --version exits $?"; fail=1; }
    echo "$program --version: $out"
    case $out in
      *"$version"*) ;;
      *) echo "FAIL: $program --version does not name version $version"; fail=1 ;;
    esac
  else
    # Without --version the programs still have to start from the installed path: with
    # no terminal, picshow ends at once with 0 and appform, finding its input at an end,
    # ends as on Ctrl-Break with 255.
    echo "note: $program has no --version yet; checking that it runs"
    code=0
    (cd "$scratch" && "$bin" </dev/null >/dev/null 2>&1) || code=$?
    want=0
    [ "$program" = appform ] && want=255
    if [ "$code" -ne "$want" ]; then
      echo "FAIL: installed $program ended with $code, not $want"; fail=1
    fi
  fi
done

echo "== the man pages"
for page in appform picshow; do
  for locale in C.UTF-8 C; do
    warnings=$(LC_ALL=$locale MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
      echo "FAIL: man $page ($locale):"; echo "$warnings"; fail=1
    fi
  done
done

echo "== the installed documents"
doc=$root/usr/share/doc/zzqm-kit
grep -q '^License: Expat$' "$doc/copyright" || { echo "FAIL: the copyright names no MIT (Expat) licence"; fail=1; }
grep -q '^## Licence' "$doc/README.md" || { echo "FAIL: the installed README has no licence section"; fail=1; }
if grep -q -e 'scripts/setup.sh' -e '## How the code is laid out' "$doc/README.md"; then
  echo "FAIL: the installed README holds more than the user part"; fail=1
fi
# It names the programs as installed, not by their place in a build tree, and no tests.
if grep -n -e 'build/' -e 'tests/' -e 'pytest' -e 'ctest' "$doc/README.md"; then
  echo "FAIL: the installed README tells of the build tree or the tests"; fail=1
fi

echo "== removal"
dpkg --root="$root" --remove zzqm-kit
left=$(find "$root/usr" -type f 2>/dev/null) || true
[ -z "$left" ] || { echo "FAIL: left after removal:"; echo "$left"; fail=1; }

echo "== lintian"
lintian --display-info --fail-on error "$deb" || { echo "FAIL: lintian reports errors"; fail=1; }

[ "$fail" -eq 0 ] && echo "package check passed: $deb"
exit "$fail"
