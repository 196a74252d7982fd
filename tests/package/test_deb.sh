#!/usr/bin/env bash
# The Debian package on a "fresh machine": packs the build tree as it is (no build of its own),
# unpacks it with dpkg-deb into a temporary root and starts both programs from there: --version,
# then the app offscreen in local mode with --quit-after-first-paint. The app must start the packed
# service itself, show its first screen, end with 0, and the service must end after it.
# Usage: test_deb.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

for tool in cpack dpkg-deb; do
  command -v "$tool" >/dev/null || skip "$tool is missing (packages cmake, dpkg; run scripts/install-deps)"
done
for program in host/koravel service/koravel-service; do
  [ -x "$build/$program" ] || fail "$build/$program is not built"
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Dependencies are left to scripts/package: dpkg-shlibdeps needs about two minutes for the sanitizer
# builds of this tree, and the unpacked root uses this machine's libraries anyway. gzip for speed.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF \
  -D CPACK_DEBIAN_COMPRESSION_TYPE=gzip >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/koravel_*.deb)
echo "packed $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
dpkg-deb -x "$deb" "$work/root"

root=$work/root
for file in usr/bin/koravel usr/bin/koravel-service usr/lib/koravel/libkoravel_core.so usr/lib/koravel/libkoravel_app.so \
  usr/share/applications/koravel.desktop usr/share/icons/hicolor/48x48/apps/koravel.png \
  usr/share/icons/hicolor/256x256/apps/koravel.png usr/share/icons/hicolor/scalable/apps/koravel.svg \
  usr/share/metainfo/koravel.metainfo.xml usr/lib/systemd/system/koravel-service.service \
  usr/share/doc/koravel/examples/koravel-nginx.conf; do
  [ -e "$root/$file" ] || fail "the package lacks /$file"
done
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/koravel.metainfo.xml" ||
  fail "the AppStream metadata does not carry $version"

[ "$("$root/usr/bin/koravel" --version)" = "koravel $version" ] || fail "koravel --version: $("$root/usr/bin/koravel" --version)"
[ "$("$root/usr/bin/koravel-service" --version)" = "koravel-service $version" ] || fail "koravel-service --version"

# Local mode needs 127.0.0.1:8787 to itself: a private network namespace gives the test its own loopback.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
unset KORAVEL_API_ORIGIN KORAVEL_DATA
export QT_QPA_PLATFORM=offscreen ROOT=$root
mkdir -p "$HOME"
run_local_mode='
  set -e
  [ "$NETNS" = 1 ] && ip link set lo up
  status=0
  timeout 180 "$ROOT/usr/bin/koravel" --quit-after-first-paint || status=$?
  [ "$status" = 0 ] || { echo "FAIL: koravel --quit-after-first-paint ended with $status"; exit 1; }
  # Closed, the app lets go of its lease; the service it started ends a few seconds later.
  for _ in $(seq 1 150); do
    (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null || exit 0
    sleep 0.1
  done
  echo "FAIL: the local service still runs 15 s after the app ended"; exit 1
'
if unshare --net true 2>/dev/null; then
  NETNS=1 unshare --net bash -c "$run_local_mode"
elif ! (exec 3<>/dev/tcp/127.0.0.1/8787) 2>/dev/null; then
  NETNS=0 bash -c "$run_local_mode"
else
  skip "127.0.0.1:8787 is in use and no private network namespace can be made (unshare --net)"
fi

data=$XDG_DATA_HOME/koravel-service
[ -f "$data/koravel.db" ] || fail "the app did not start the packed service (no $data/koravel.db)"
[ "$(stat -c %a "$data")" = 700 ] || fail "$data is not private: $(stat -c %a "$data")"
[ "$(stat -c %a "$data/local-proof.key")" = 600 ] || fail "the service's proof key is missing or not private"
echo "local mode from the package: service started in $data, app painted its first screen and ended with 0"
