#!/usr/bin/env bash
# Each program given prints "<its name> VERSION" for --version, the version
# of the project() line, and nothing else.
# Usage: tests/package/versions_test.sh VERSION PROGRAM...
set -uo pipefail
version=$1
shift
status=0
for program in "$@"; do
  name=$(basename "$program")
  name=${name%.exe}
  printed=$("$program" --version 2>&1)
  if [ "$printed" != "$name $version" ]; then
    echo "$program --version printed '$printed', not '$name $version'"
    status=1
  fi
done
exit $status
