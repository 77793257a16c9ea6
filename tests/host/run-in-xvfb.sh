#!/usr/bin/env bash
# Runs a command on a private Xvfb display, for tests that open a plug-in view in an X window.
# Usage: run-in-xvfb.sh <command> [args...]
set -euo pipefail

# xvfb-run -a picks the first free display number, and two starting at the same moment can pick the
# same one: the lock lets only one of these runs start a server at a time.
lock="${TMPDIR:-/tmp}/tollvane-xvfb.lock"
exec flock --timeout 300 "$lock" \
    xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
