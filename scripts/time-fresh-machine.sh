#!/usr/bin/env bash
# Times the README's two commands on a fresh Debian 12 machine, set-up included: a minimal
# Debian 12 system (debootstrap's minbase, the packages every Debian machine has) in a
# chroot, with nothing installed for this project and no compiler cache, two cores.
#   sudo bash scripts/time-fresh-machine.sh [COMMIT]      (default: the checked-out commit)
# Needs root and debootstrap. The minimal system is made once and kept as a tarball
# (KANDREL_FRESH_BASE, default /var/tmp/kandrel-bookworm-minbase.tar); each run unpacks a
# new copy of it into a temporary folder, clones COMMIT into it and runs scripts/demo.sh,
# then scripts/test.sh, printing each one's time and exit status and what the set-up
# fetched. The chroot uses this machine's package sources, so the download's time is this
# machine's network's; the logs stay beside the copy's folder as demo.log and test.log.
set -uo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
commit="${1:-HEAD}"
cores="${KANDREL_TIME_CORES:-0,1}"
base="${KANDREL_FRESH_BASE:-/var/tmp/kandrel-bookworm-minbase.tar}"

if [ "$(id -u)" -ne 0 ]; then
    echo "time-fresh-machine.sh: needs root (debootstrap, chroot and mounts)" >&2
    exit 2
fi

if [ ! -f "$base" ]; then
    if ! command -v debootstrap > /dev/null; then
        echo "time-fresh-machine.sh: needs debootstrap (apt-get install debootstrap)" >&2
        exit 2
    fi
    made="$(mktemp -d)"
    echo "Making a minimal Debian 12 system once, into $base"
    debootstrap --variant=minbase bookworm "$made" http://deb.debian.org/debian > "$base.log" 2>&1 \
        || { echo "debootstrap failed: see $base.log" >&2; rm -rf "$made"; exit 1; }
    tar -C "$made" -cf "$base" . && rm -rf "$made"
fi

machine="$(mktemp -d /var/tmp/kandrel-fresh-machine.XXXXXX)"
logs="$machine.logs"
mkdir -p "$logs"

unmount() {
    for mount in proc sys dev; do
        umount -R "$machine/$mount" 2> /dev/null || umount -lR "$machine/$mount" 2> /dev/null
    done
}
trap 'unmount; rm -rf "$machine"' EXIT

tar -C "$machine" -xf "$base"
# This machine's package sources and name servers, so that apt reaches the same mirror.
rm -f "$machine/etc/apt/sources.list"
cp -a /etc/apt/sources.list /etc/apt/sources.list.d "$machine/etc/apt/" 2> /dev/null
cp /etc/resolv.conf "$machine/etc/resolv.conf"
mount -t proc proc "$machine/proc"
mount --rbind /sys "$machine/sys"
mount --rbind /dev "$machine/dev"

git clone -q "$root" "$machine/root/kandrel" && git -C "$machine/root/kandrel" checkout -q "$commit" || exit 1
echo "$(git -C "$machine/root/kandrel" log --oneline -1) on a fresh Debian 12 (minbase), cores $cores"

for command in demo test; do
    started=$(date +%s)
    chroot "$machine" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CCACHE_DISABLE=1 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        taskset -c "$cores" bash -c "cd /root/kandrel && bash scripts/$command.sh" > "$logs/$command.log" 2>&1
    status=$?
    echo "$command.sh: $(($(date +%s) - started)) s, exit status $status; set-up: $(grep -E "newly installed" "$logs/$command.log" | sed 's/, 0 to remove.*//') $(grep -E "^Fetched" "$logs/$command.log")"
done
grep -E "tests passed|tests failed" "$logs/test.log"
echo "Logs: $logs"
