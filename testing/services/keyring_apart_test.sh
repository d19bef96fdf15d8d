#!/usr/bin/env bash
# The test services' keyring keeps its entries to itself: a run that writes to it leaves nothing in the
# user's data folder. Usage: keyring_apart_test.sh <repository> <a program that writes to the keyring> [args]
set -euo pipefail
repository=$1
shift
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A run of its own, on a session bus of its own, as from a developer's shell.
env -u BRELK_TEST_SERVICES -u DBUS_SESSION_BUS_ADDRESS -u GNOME_KEYRING_CONTROL \
  HOME="$home" XDG_DATA_HOME="$home/data" "$repository/scripts/with-test-services" "$@" >/dev/null
if [ -e "$home/data/keyrings" ] || [ -e "$home/.local/share/keyrings" ]; then
  echo "the test services' keyring stored its files in the user's data folder:" >&2
  ls -la "$home/data/keyrings" "$home/.local/share/keyrings" 2>/dev/null >&2 || true
  exit 1
fi
