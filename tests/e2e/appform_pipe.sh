#!/bin/sh
# appform with standard input from a pipe: nineteen answers in an empty directory write
# the expected application file and exit 0; a missing review file gives the runtime
# error report for code 2 and exit code 2.
# Usage: appform_pipe.sh PATH/TO/appform
set -u
appform=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
fail=0

printf 'Alice\rAl\r555-0100\rSpringfield/IL\r\r\r\r\rCODE\rYes\r486DX2/66\r14400\r\r\r\r\rI like it\r\r\r' |
  "$appform" >stdout.txt
code=$?
{
  printf '\355\356\357\360\304\304/\304 APP \304/\304\304\364\340\341\342\263zzQM\263\r\n'
  printf 'Alice\r\nAl\r\n555-0100\r\nSpringfield/IL\r\n\r\n\r\n\r\n\r\nCODE\r\nYes\r\n486DX2/66\r\n14400\r\n\r\n\r\n\r\n\r\nI like it\r\n\r\n\r\n'
} >expected.app
if [ "$code" -ne 0 ]; then
  echo "entry run: exit code $code, expected 0"
  fail=1
fi
if ! cmp -s zzqm.app expected.app; then
  echo "entry run: zzqm.app differs from the expected bytes"
  od -c zzqm.app | head -20
  fail=1
fi
if [ -s stdout.txt ]; then
  echo "entry run: unexpected output on standard output"
  fail=1
fi

# The same answers from a here-doc (LF line ends). Nothing is drawn, so the fades and the
# logo's pause take no time: the run is over long before they would have (about 9 s).
rm -f zzqm.app
timeout 5 "$appform" >stdout.txt <<EOF
Alice
Al
555-0100
Springfield/IL




CODE
Yes
486DX2/66
14400




I like it


EOF
code=$?
if [ "$code" -ne 0 ] || ! cmp -s zzqm.app expected.app; then
  echo "here-doc run: exit code $code (expected 0) or zzqm.app differs"
  fail=1
fi

# OPTION PATTERN: the option prints a line matching PATTERN on standard output and exits 0.
check_option() {
  "$appform" "$1" >stdout.txt
  code=$?
  if [ "$code" -ne 0 ] || ! grep -q "$2" stdout.txt; then
    echo "$1: exit code $code, output:"
    cat stdout.txt
    fail=1
  fi
}
check_option --help '^Usage: appform'
check_option --version '^appform [0-9]'
"$appform" ./--help </dev/null >stdout.txt
code=$?
if [ "$code" -ne 2 ]; then
  echo "./--help: exit code $code, expected 2 (a review file that is not there)"
  fail=1
fi

"$appform" missing.app </dev/null >stdout.txt
code=$?
if [ "$code" -ne 2 ]; then
  echo "missing file: exit code $code, expected 2"
  fail=1
fi
if ! printf 'Runtime error 002 at ' | cmp -s -n 21 - stdout.txt; then
  echo "missing file: report was:"
  cat stdout.txt
  fail=1
fi

[ "$fail" -eq 0 ] && echo "appform pipe: ok"
exit "$fail"
