#!/bin/sh
# Runs a test executable as an ordinary user. As root, file permissions do
# not stop writes, so a read-only database cannot be shown; the test is run
# as "nobody" (65534) instead. The executable is copied to a folder that
# user can read, whatever the permissions of the build tree.
# Usage: run-unprivileged.sh <test executable> [test arguments...]
set -eu
exe=$1
shift
if [ "$(id -u)" -ne 0 ]; then
  exec "$exe" "$@"
fi
dir=$(mktemp -d /tmp/larkspen-unprivileged-XXXXXX)
trap 'rm -rf "$dir"' EXIT
cp "$exe" "$dir/"
chmod 755 "$dir" "$dir/$(basename "$exe")"
cd "$dir"
HOME="$dir" setpriv --reuid=65534 --regid=65534 --clear-groups \
  "$dir/$(basename "$exe")" "$@"
