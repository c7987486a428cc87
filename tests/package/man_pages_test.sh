#!/usr/bin/env bash
# Each manual page of the build renders without a warning (groff -ww, as
# `man -l` renders it), names the project's version in its title line, and
# has the sections an operator looks for.
# Usage: tests/package/man_pages_test.sh MAN_DIR VERSION PAGE...
set -euo pipefail
man_dir=$1
version=$2
shift 2
status=0
for page in "$@"; do
  file="$man_dir/$page"
  if [ ! -f "$file" ]; then
    echo "$file: missing"
    status=1
    continue
  fi
  warnings=$(groff -ww -z -man "$file" 2>&1)
  if [ -n "$warnings" ]; then
    echo "$file: groff warns:"
    echo "$warnings"
    status=1
  fi
  grep -q "^\.TH .*\"kelvane $version\"" "$file" || { echo "$file: the title line does not name kelvane $version"; status=1; }
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    grep -qx "\.SH \"\{0,1\}$section\"\{0,1\}" "$file" || { echo "$file: no $section section"; status=1; }
  done
done
exit $status
