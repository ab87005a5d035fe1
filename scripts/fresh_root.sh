#!/usr/bin/env bash
# Runs a command as root in a fresh, minimal Debian, as a new user on that
# release would: a root made by debootstrap (variant minbase) with what a
# container on this machine gets (/proc, /dev, /dev/pts, a tmpfs /dev/shm, this
# machine's DNS settings and certificate bundle), and a clone of this
# repository's current commit in /root/quorvane, where the command starts.
#
# Usage: fresh_root.sh RELEASE COMMAND...     (as root; RELEASE: bookworm, trixie)
#
# The exit status is the command's. What the command leaves in the clone's
# build-logs/ is copied to build-logs/fresh-RELEASE/ here.
#
# The minimal root is made once per release and kept as a tarball in the cache
# ($QUORVANE_ROOT_CACHE, by default /var/cache/quorvane-roots), with the
# packages apt downloads inside it, so that a later run downloads only what
# changed. Each run unpacks a new root. Everything runs in mount and process
# namespaces of its own: whatever ends the run, the kernel takes the mounts
# down and ends every process started inside, and the root is then deleted.
# Nothing outlives the run but the cache, which keeps the newest version of
# each package it has downloaded.
#
# The root names itself in /etc/debian_chroot, as Debian's chroot builders do;
# the test command's stage that calls this script skips itself there.
set -euo pipefail
cd "$(dirname "$0")/.."
release=$1
shift

# The root trusts what this machine trusts: its certificate bundle.
bundle=/etc/ssl/certs/ca-certificates.crt
if [ ! -f "$bundle" ]; then
  echo "fresh_root.sh: no certificate bundle at $bundle (Debian's ca-certificates makes it): the root's downloads would trust nothing" >&2
  exit 1
fi

cache=${QUORVANE_ROOT_CACHE:-/var/cache/quorvane-roots}
mirror=http://deb.debian.org/debian
tarball=$cache/$release.tar
archives=$cache/$release-archives

# 1. The minimal root, from the cache or from Debian's archive. Its package
# sources are a standard install's: the release, its updates and its
# security fixes.
# debootstrap checks the release's signature with Debian's archive keys, and
# fails when it cannot. What is half made goes, however the run ends.
make_tarball() {
  staging=$(mktemp -d "${TMPDIR:-/var/tmp}/quorvane-debootstrap.XXXXXX")
  trap 'rm -rf --one-file-system "$staging" "$staging.log" "$tarball.partial"' EXIT
  echo "Making a minimal $release root with debootstrap (about 2 minutes)..."
  if ! debootstrap --variant=minbase --force-check-gpg "$release" "$staging" "$mirror" >"$staging.log" 2>&1; then
    tail -n 20 "$staging.log"
    return 1
  fi
  cat >"$staging/etc/apt/sources.list" <<EOF
deb $mirror $release main
deb $mirror $release-updates main
deb http://deb.debian.org/debian-security $release-security main
EOF
  rm -f "$staging/var/cache/apt/archives/"*.deb
  tar -C "$staging" -cf "$tarball.partial" .
  mv "$tarball.partial" "$tarball"
  rm -rf --one-file-system "$staging" "$staging.log"
  trap - EXIT
}

# The package cache keeps the newest version of each package alone, so that it
# does not grow with every update the release gets. Its files are named
# NAME_VERSION_ARCH.deb, with an epoch's colon as %3a.
prune_archives() {
  local deb name version arch key
  local -A newest=() newest_version=()
  for deb in "$archives"/*.deb; do
    [ -e "$deb" ] || continue
    IFS=_ read -r name version arch <<<"$(basename "$deb" .deb)"
    version=${version//%3a/:}
    key=${name}_$arch
    if [ -z "${newest[$key]:-}" ]; then
      newest[$key]=$deb newest_version[$key]=$version
    elif dpkg --compare-versions "$version" gt "${newest_version[$key]}"; then
      rm -f "${newest[$key]}"
      newest[$key]=$deb newest_version[$key]=$version
    else
      rm -f "$deb"
    fi
  done
}

# A signal ends the run through the exit's trap, after the commands given.
end_on_signals() {
  local signal
  for signal in HUP INT TERM; do
    # shellcheck disable=SC2064  # the commands and the status are fixed now
    trap "$1 exit $((128 + $(kill -l $signal)))" $signal
  done
}
end_on_signals ""

mkdir -p "$cache" "$archives/partial"
[ -f "$tarball" ] || make_tarball

root=$(mktemp -d "${TMPDIR:-/var/tmp}/quorvane-$release.XXXXXX")
# After the namespaces end nothing is mounted there; --one-file-system keeps
# the removal inside the root even if something still were.
trap 'rm -rf --one-file-system "$root"' EXIT
tar -C "$root" -xf "$tarball"
# The root directory as a system has it: mktemp made it, and debootstrap's
# folder in the tarball, private (0700), which would keep apt's own user and
# every other user but root out of the whole root.
chmod 755 "$root"

# 2. What a container gets from its host: DNS, and trust in the host's
# certificates, kept by the root's own ca-certificates package when it comes.
# As in Debian's container images, dpkg does not sync each file it unpacks
# to a disk that the root does not outlive.
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
mkdir -p "$root/etc/ssl/certs" "$root/usr/local/share/ca-certificates"
cp "$bundle" "$root/etc/ssl/certs/ca-certificates.crt"
cp "$bundle" "$root/usr/local/share/ca-certificates/host.crt"
echo "quorvane-$release" >"$root/etc/debian_chroot"

# 3. The current commit, cloned as a user clones it.
git -c safe.directory='*' clone --quiet --no-hardlinks "$PWD" "$root/root/quorvane"
git -C "$root/root/quorvane" -c advice.detachedHead=false checkout --quiet "$(git rev-parse HEAD)"

# 4. The command, in namespaces of its own. The environment is a login's,
# with the host's settings for its certificate bundle, and the signal
# dispositions a login gives: unshare runs in the background, which ignores
# SIGINT and SIGQUIT, so that a signal reaches this script's traps at once.
# Ending unshare ends the namespaces, and with them every process inside.
environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
             LANG=C.UTF-8 "TERM=${TERM:-dumb}")
for name in SSL_CERT_FILE NODE_EXTRA_CA_CERTS CURL_CA_BUNDLE REQUESTS_CA_BUNDLE; do
  [ -z "${!name:-}" ] || environment+=("$name=/etc/ssl/certs/ca-certificates.crt")
done
unshare --mount --propagation private --pid --fork --kill-child \
  bash -c '
    set -eu
    root=$1 archives=$2
    shift 2
    mount -t proc proc "$root/proc"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    mount --bind "$archives" "$root/var/cache/apt/archives"
    exec chroot "$root" env -i --default-signal=INT,QUIT "$@"
  ' bash "$root" "$archives" "${environment[@]}" sh -c 'cd /root/quorvane && exec "$@"' sh "$@" &
inside=$!
# unshare ignores the usual signals while it waits, and so does the first
# process of a namespace: the kill has to be unconditional.
end_on_signals "kill -KILL $inside 2>/dev/null; wait $inside;"
status=0
wait $inside || status=$?
prune_archives

rm -rf "build-logs/fresh-$release"
if [ -d "$root/root/quorvane/build-logs" ]; then
  mkdir -p build-logs
  cp -r "$root/root/quorvane/build-logs" "build-logs/fresh-$release"
fi
exit $status
