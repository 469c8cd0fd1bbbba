#!/usr/bin/env bash
# End-to-end checks of qorvel-batch --map: a PNG of the default or chosen
# size written with no display at all, and the errors of a bad name or an
# unwritable file. What the map shows is checked by batch_map_tests.
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
batch=$1
examples=$2
ramp="$examples/ramp/ramp"
# "WIDTHxHEIGHT" from a PNG header.
png_size() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(24)
if data[:8] != b"\x89PNG\r\n\x1a\n":
    sys.exit(1)
w, h = struct.unpack(">II", data[16:24])
print(f"{w}x{h}")
PY
}
nodisplay() { env -u DISPLAY -u WAYLAND_DISPLAY "$@"; }

status=$(status_of nodisplay "$batch" "$ramp" --steps 5 --quiet --map "$work/map.png")
check "a map run without a display exits 0" test "$status" = 0
check "a PNG of the default size" test "$(png_size "$work/map.png")" = "1600x1200"
check "nothing on stderr" test ! -s "$work/err"
check "the summary is printed" grep -q "^steps=5$" "$work/out"

status=$(status_of nodisplay "$batch" "$ramp" --steps 5 --quiet --map "$work/small.PNG" --size 640x480)
check "--size applies to the map" test "$status" = 0 -a "$(png_size "$work/small.PNG")" = "640x480"

status=$(status_of nodisplay "$batch" "$ramp" --steps 5 --quiet --map "$work/part.png" --extent 0,0,50,50)
check "--extent draws the part asked for" test "$status" = 0 -a "$(png_size "$work/part.png")" = "1600x1200"
status=$(status_of nodisplay "$batch" "$ramp" --steps 5 --quiet --map "$work/off.png" --extent 1e7,1e7,2e7,2e7)
check "--extent off the terrain exits 1 before the run" test "$status" = 1 -a ! -e "$work/off.png"

status=$(status_of nodisplay "$batch" "$ramp" --steps 3 --quiet --map "$work/missing/dir/map.png")
check "an unwritable map exits 1" test "$status" = 1
check "the message names the map and the reason" \
    grep -q "^qorvel-batch: $work/missing/dir/map.png: cannot be written: No such file or directory" "$work/err"

# A full disk: the old map stays whole under its name, nothing else is left,
# and the message says why.
disk=$work/disk
mkdir "$disk"
if mount -t tmpfs -o size=256k tmpfs "$disk" 2>/dev/null; then
    trap 'umount "$disk" 2>/dev/null; rm -rf "$work"' EXIT
    nodisplay "$batch" "$ramp" --steps 3 --quiet --map "$disk/map.png" --size 160x120
    cp "$disk/map.png" "$work/old.png"
    head -c 10M /dev/zero >"$disk/filler" 2>/dev/null
    status=$(status_of nodisplay "$batch" "$ramp" --steps 5 --quiet --map "$disk/map.png")
    check "a full disk: the map run exits 1" test "$status" = 1
    check "a full disk: the message says so" grep -q "$disk/map.png: cannot be written: No space left on device" "$work/err"
    check "a full disk: the old map is intact" cmp -s "$work/old.png" "$disk/map.png"
    check "a full disk: no temporary is left" test "$(ls -A "$disk")" = "$(printf 'filler\nmap.png')"
    umount "$disk"
else
    echo "SKIP a full disk: this machine cannot mount a small tmpfs (needs root and mount rights)"
fi

status=$(status_of "$batch" "$ramp" --steps 3 --map "$work/map.jpg")
check "a map that is not PNG is a usage error" test "$status" = 2

finish
