#!/bin/bash
# Starts the program "$@" on the far side of ssh, with its X connection
# forwarded to DISPLAY, for the end-to-end cases: the sshd and the client's
# configuration that scripts/remote.sh set up, and the options in
# ROPE_SSH_OPTIONS (default -Y). Ends with the program's own status.
# ssh joins its arguments into one line for the far side's shell, so each
# is quoted for it.
read -r -a options <<<"${ROPE_SSH_OPTIONS:--Y}"
exec ssh -F "$ROPE_SSH_CONFIG" "${options[@]}" remote -- "$(printf '%q ' "$@")"
