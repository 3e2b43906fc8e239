#!/usr/bin/env bash
# Runs the end-to-end cases with the program at the far end of an X
# connection, as from another machine, each case with an X server of its own:
#   tcp        the server reached over TCP on the loopback, without MIT-SHM,
#              as every connection that crosses a network is
#   ssh        the program started through ssh -Y from an sshd on the
#              loopback, whose side shares no memory with the server, as on
#              a real remote machine; keys made for the run, no password
#   vnc        TigerVNC's Xvnc as the server
#   untrusted  ssh -X with OpenSSH's default ForwardX11Trusted no, which
#              hides GLX: the program must end at once, with status 1 and
#              freeglut's message naming GLX, and not hang
# Everything runs in a mount, network, IPC and process namespace of the
# run's own, with a /tmp of its own and a loopback alone; sshd, which
# changes to the user it logs in, needs a real root for that. Prints
# "== NAME: PASS ..." or "== NAME: FAIL" for each set-up and fails if any
# failed.
# Usage: scripts/remote.sh [NAME...], by default all of them; ROPE_CASES,
# a ctest pattern, picks cases.
set -uo pipefail
source "$(dirname "$0")/lib.sh"

SETUPS=(tcp ssh vnc untrusted)
REMOTE_PACKAGES=(iproute2 openssh-server openssh-client xauth tigervnc-standalone-server)
WAIT_SECONDS="${WAIT_SECONDS:-90}"
SSH_DIR=/tmp/ssh

# The cases side by side, each starting its own server.
runCases() {
    ctest --test-dir "$ROOT/build" -R "${ROPE_CASES:-^e2e\.}" -j "$(nproc)" --verbose >"$WORK/$1.log" 2>&1
}

setup_tcp() {
    X_SERVER="Xvfb -screen 0 1920x1200x24 -listen tcp -extension MIT-SHM" X_SERVER_HOST=127.0.0.1 runCases tcp
}

setup_vnc() {
    X_SERVER="Xvnc -geometry 1920x1200 -depth 24 -SecurityTypes None -interface 127.0.0.1" runCases vnc
}

setup_ssh() {
    startSshd || return 1
    ROPE_DESKTOP_LAUNCHER="$ROOT/tests/e2e/ssh-launch.sh" runCases ssh
}

# The program started with untrusted forwarding on a server of its own,
# and waited for until it ends by itself.
setup_untrusted() {
    local pid status verdict started=$SECONDS
    startSshd && startXvfb || return 1
    ssh -F "$ROPE_SSH_CONFIG" -X -o ForwardX11Trusted=no remote "$ROOT/build/rope" >"$WORK/untrusted.out" \
        2>"$WORK/untrusted.err" &
    pid=$!
    if waitUntil hasEnded $pid; then
        wait $pid
        status=$?
        verdict="PASS untrusted: status 1 after $((SECONDS - started)) s, $(grep -m1 GLX "$WORK/untrusted.err")"
        grep -q GLX "$WORK/untrusted.err" || verdict="FAIL untrusted: no word of GLX in: $(head -c 300 "$WORK/untrusted.err")"
        [ $status -eq 1 ] || verdict="FAIL untrusted: exit status $status, not 1"
    else
        kill $pid
        verdict="FAIL untrusted: still running after $WAIT_SECONDS s"
    fi
    echo "$verdict" >"$WORK/untrusted.log"
    [[ "$verdict" == PASS* ]]
}

# An sshd on the loopback, once for the run, in an IPC namespace of its own:
# what it starts has no share in the server's shared memory, and X
# forwarding has to carry every picture. The far side's home, X key file
# and caches are the run's own: the shell that sshd starts for a command
# reads the home's start-up files, and the account's own may print, or
# wait on locks that logins side by side contend for. A key file made
# before the first login keeps xauth from saying it had none.
startSshd() {
    export ROPE_SSH_CONFIG="$SSH_DIR/config"
    [ -f "$ROPE_SSH_CONFIG" ] && return 0
    # /run/sshd is where sshd confines its unprivileged part; its own
    # service makes it at each boot.
    mkdir -m 0700 -p "$SSH_DIR" /tmp/remote-home && mkdir -p /run/sshd
    ssh-keygen -q -t ed25519 -N '' -f "$SSH_DIR/host_key" && ssh-keygen -q -t ed25519 -N '' -f "$SSH_DIR/user_key" ||
        return 1
    cp "$SSH_DIR/user_key.pub" "$SSH_DIR/authorized_keys"
    echo "remote $(cat "$SSH_DIR/host_key.pub")" >"$SSH_DIR/known_hosts"
    : >/tmp/remote-home/.Xauthority
    cat >"$SSH_DIR/sshd_config" <<END
ListenAddress 127.0.0.1
HostKey $SSH_DIR/host_key
AuthorizedKeysFile $SSH_DIR/authorized_keys
PidFile none
UsePAM no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
StrictModes no
X11Forwarding yes
# The cases log in side by side, one for each processor.
MaxStartups 100
SetEnv HOME=/tmp/remote-home XAUTHORITY=/tmp/remote-home/.Xauthority XDG_CACHE_HOME=/tmp/remote-home/.cache
END
    cat >"$SSH_DIR/config.new" <<END
Host remote
    HostName 127.0.0.1
    HostKeyAlias remote
    User $(id -un)
    IdentityFile $SSH_DIR/user_key
    UserKnownHostsFile $SSH_DIR/known_hosts
    StrictHostKeyChecking yes
    BatchMode yes
    LogLevel ERROR
END
    setpriv --pdeathsig TERM unshare --ipc /usr/sbin/sshd -D -e -f "$SSH_DIR/sshd_config" 2>"$WORK/sshd.log" &
    waitUntil ssh -F "$SSH_DIR/config.new" remote true 2>/dev/null ||
        { echo "no login through sshd: $(tail -c 300 "$WORK/sshd.log")"; return 1; }
    mv "$SSH_DIR/config.new" "$ROPE_SSH_CONFIG"
}

# In the namespace that the caller made: its loopback up, and a /tmp of its own.
enterNamespace() {
    ip link set lo up || { echo "no loopback in the run's namespace"; return 1; }
    privateTmp "$WORK/tmp" || { noPrivateTmp; return 1; }
}

inside() {
    enterNamespace || return 1
    local name="$1" started=$SECONDS status
    "setup_$name"
    status=$?
    stopXvfb
    reportRun "$name" "$WORK/$name.log" $status "in $((SECONDS - started)) s"
}

# Sourced, as by scripts/bench.sh, only the set-ups are wanted.
[ "${BASH_SOURCE[0]}" = "$0" ] || return 0
if [ "${1:-}" = --inside ]; then
    inside "$2"
    exit
fi
ensurePackages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" "${REMOTE_PACKAGES[@]}"
buildProject || exit 1
WORK="$ROOT/build/remote"
rm -rf "$WORK"
mkdir -p "$WORK"
export WORK
failed=()
[ $# -gt 0 ] || set -- "${SETUPS[@]}"
for name in "$@"; do
    asRoot "${ISOLATED[@]}" bash "$0" --inside "$name" || failed+=("$name")
done
echo "remote: $(($# - ${#failed[@]})) of $# passed${failed[*]:+; failed: ${failed[*]}}"
[ ${#failed[@]} -eq 0 ]
