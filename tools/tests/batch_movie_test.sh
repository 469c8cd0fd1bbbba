#!/usr/bin/env bash
# End-to-end checks of qorvel-batch's movies and snapshots: frame counts and
# sizes read back by ffprobe, picture headers, and the errors without a
# display or with an unwritable movie. Run under xvfb-run.
set -u
batch=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { # description, condition...
    local what=$1; shift
    if "$@"; then echo "ok   $what"; return; fi
    echo "FAIL $what"
    failures=$((failures + 1))
    sed 's/^/    stderr: /' "$work/err"
}
status_of() { "$@" >"$work/out" 2>"$work/err"; echo $?; }
# "theora,WIDTH,HEIGHT,FRAMES" of a movie. The frames are counted from the
# duration at 10 frames per second: a picture identical to the one before it
# is an empty packet, which decoders skip but players show.
probe() {
    ffprobe -v error -select_streams v:0 \
        -show_entries stream=codec_name,width,height,time_base,duration_ts -of csv=p=0 "$1" |
        awk -F, '$4 == "1/10" { print $1 "," $2 "," $3 "," $5 }'
}
# "WIDTHxHEIGHT" from a BMP or PNG header.
picture_size() {
    python3 - "$1" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read(32)
if data[:2] == b"BM":
    w, h = struct.unpack("<ii", data[18:26])
elif data[:8] == b"\x89PNG\r\n\x1a\n":
    w, h = struct.unpack(">II", data[16:24])
else:
    sys.exit(1)
print(f"{w}x{abs(h)}")
PY
}

ramp="$examples/ramp/ramp"

# A frame after every step by default.
status=$(status_of "$batch" "$ramp" --steps 10 --quiet --movie "$work/every.ogv")
check "a movie run exits 0" test "$status" = 0
check "one frame per step, at the default size" test "$(probe "$work/every.ogv")" = "theora,800,600,10"

# Pclock is 5 s: 20 steps cross 30 s at steps 6, 12 and 18; the final state adds step 20.
status=$(status_of "$batch" "$ramp" --steps 20 --quiet --movie "$work/every30.ogv" \
    --movie-every 30 --view 2d --size 320x240)
check "a 2D movie run exits 0" test "$status" = 0
check "frames at each 30 s and the final state" test "$(probe "$work/every30.ogv")" = "theora,320,240,4"

# A run of no steps films its starting state.
status=$(status_of "$batch" "$ramp" --steps 0 --quiet --movie "$work/none.ogv")
check "no steps, one frame" test "$status" = 0 -a "$(probe "$work/none.ogv")" = "theora,800,600,1"

for picture in final.bmp final.png; do
    status=$(status_of "$batch" "$ramp" --steps 5 --quiet --snapshot "$work/$picture" --size 333x222)
    check "$picture: exits 0" test "$status" = 0
    check "$picture: a picture of the chosen size" test "$(picture_size "$work/$picture")" = "333x222"
done
# The 3D view of the ramp is not a blank picture.
check "the snapshot shows the scene" python3 -c "
import struct, zlib, sys
d = open('$work/final.bmp', 'rb').read()
off = struct.unpack('<I', d[10:14])[0]
px = d[off:]
sys.exit(0 if len(set(px[i:i+3] for i in range(0, len(px) - 3, 3 * 97))) > 5 else 1)"

status=$(status_of "$batch" "$ramp" --steps 3 --quiet --movie "$work/missing/dir/m.ogv")
check "an unwritable movie exits 1" test "$status" = 1
check "the message names the movie" grep -q "cannot open the movie $work/missing/dir/m.ogv" "$work/err"

status=$(status_of env -u DISPLAY "$batch" "$ramp" --steps 3 --quiet --movie "$work/nodisplay.ogv")
check "without a display exits 1" test "$status" = 1
check "the message says why" grep -q "no X display" "$work/err"
check "nothing is written without a display" test ! -e "$work/nodisplay.ogv"

status=$(status_of "$batch" "$ramp" --steps 3 --snapshot "$work/x.jpg")
check "a snapshot that is not BMP or PNG is a usage error" test "$status" = 2

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
