#!/bin/sh
# Runs a test's command in a D-Bus session of its own whose runtime folder is
# its own too. The session's accessibility bus puts its socket in
# $XDG_RUNTIME_DIR/at-spi (in ~/.cache/at-spi without one): with a shared
# folder two private desktops at once listen on one socket and an
# application can register on another test's bus. The folder is made before
# the session bus starts, so everything the session activates inherits it.
# The session's settings are the defaults, not the user's own: the
# accessibility bus takes its ScreenReaderEnabled from GNOME's
# screen-reader-enabled, which a user who hears the desktop has on, and with
# it every listener to text changes would count as a screen reader.
GSETTINGS_BACKEND=memory
export GSETTINGS_BACKEND
runtime=$(mktemp -d "${TMPDIR:-/tmp}/zelkra-session-XXXXXX") || exit 1
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime
export XDG_RUNTIME_DIR
dbus-run-session -- "$@"
status=$?
rm -rf "$runtime"
exit $status
