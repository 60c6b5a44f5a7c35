#!/bin/sh
# Runs a test's command in a D-Bus session of its own whose runtime folder is
# its own too. The session's accessibility bus puts its socket in
# $XDG_RUNTIME_DIR/at-spi (in ~/.cache/at-spi without one): with a shared
# folder two private desktops at once listen on one socket and an
# application can register on another test's bus. The folder is made before
# the session bus starts, so everything the session activates inherits it.
runtime=$(mktemp -d "${TMPDIR:-/tmp}/zelkra-session-XXXXXX") || exit 1
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime
export XDG_RUNTIME_DIR
dbus-run-session -- "$@"
status=$?
rm -rf "$runtime"
exit $status
