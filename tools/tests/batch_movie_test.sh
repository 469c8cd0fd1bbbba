#!/usr/bin/env bash
# End-to-end checks of qorvel-batch's movies and snapshots: frame counts and
# sizes read back by ffprobe, picture headers, lava drawn in the 3D view and
# the 2D map, and the errors without a display or with an unwritable movie.
# Run under xvfb-run.
source "$(dirname "${BASH_SOURCE[0]}")/test_lib.sh"
batch=$1
examples=$2
# A failed check shows the runner's stderr: a rendering failure says why there.
check() { # description, condition...
    local what=$1; shift
    if "$@"; then echo "ok   $what"; return; fi
    echo "FAIL $what"
    failures=$((failures + 1))
    sed 's/^/    stderr: /' "$work/err"
}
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

# "LAVA WHITE" of a BMP: pixels in the lava's colours and the share of pure
# white ones, left of the scalar bar (the right fifth, which shows the lava
# colours whatever is drawn). The lava table runs from red to yellow at full
# saturation; only its orange-to-yellow part counts, because the 2D map's
# scale bar is pure red. Lighting in 3D darkens the colour, so the value may
# drop to a third. White is the 2D map's colour of cells without lava; the
# 3D view has none.
picture_colours() {
    python3 - "$1" <<'PY'
import colorsys, struct, sys
d = open(sys.argv[1], "rb").read()
offset = struct.unpack("<I", d[10:14])[0]
w, h = struct.unpack("<ii", d[18:26])
step = struct.unpack("<H", d[28:30])[0] // 8
stride = (w * step + 3) & ~3
lava = white = 0
for row in range(abs(h)):
    line = d[offset + row * stride:offset + row * stride + w * step]
    for x in range(int(0.8 * w)):
        b, g, r = line[x * step:x * step + 3]
        white += r == g == b == 255
        hue, saturation, value = colorsys.rgb_to_hsv(r / 255, g / 255, b / 255)
        lava += 0.05 <= hue <= 0.2 and saturation > 0.6 and value > 0.3
print(lava, f"{white / (int(0.8 * w) * abs(h)):.3f}")
PY
}
at_least() { test "$1" -ge "$2"; }
share_above() { python3 -c "import sys; sys.exit(0 if $1 > $2 else 1)"; }

ramp="$examples/ramp/ramp"
eden="$examples/maunga_whau/maunga_whau"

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
# The lava is drawn. After 30 steps (5 minutes) the example's flow covers
# about 970 pixels of the 3D view, seen from 50 degrees above the southern
# horizon, and the ramp's about 2000 of the 2D map;
# before the first step there is none, which shows that the scalar bar and
# the scale bar are not taken for lava.
"$batch" "$eden" --steps 0 --quiet --snapshot "$work/start3d.bmp" 2>"$work/err"
read -r lava white < <(picture_colours "$work/start3d.bmp")
check "3D view before the first step: no lava colours ($lava)" test "$lava" = 0
"$batch" "$eden" --steps 30 --quiet --snapshot "$work/lava3d.bmp" 2>"$work/err"
read -r lava white < <(picture_colours "$work/lava3d.bmp")
check "3D view after 30 steps: lava colours ($lava pixels)" at_least "$lava" 400
check "3D view: not the 2D map (white share $white)" share_above 0.01 "$white"
"$batch" "$ramp" --steps 5 --quiet --view 2d --snapshot "$work/lava2d.bmp" 2>"$work/err"
read -r lava white < <(picture_colours "$work/lava2d.bmp")
check "2D map after 5 steps: lava colours ($lava pixels)" at_least "$lava" 500
check "--view 2d draws the map, white where there is no lava (share $white)" share_above "$white" 0.25

status=$(status_of "$batch" "$ramp" --steps 3 --quiet --movie "$work/missing/dir/m.ogv")
check "an unwritable movie exits 1" test "$status" = 1
check "the message names the movie" grep -q "cannot open the movie $work/missing/dir/m.ogv" "$work/err"

status=$(status_of env -u DISPLAY "$batch" "$ramp" --steps 3 --quiet --movie "$work/nodisplay.ogv")
check "without a display exits 1" test "$status" = 1
check "the message says why" grep -q "no X display" "$work/err"
check "nothing is written without a display" test ! -e "$work/nodisplay.ogv"

status=$(status_of "$batch" "$ramp" --steps 3 --snapshot "$work/x.jpg")
check "a snapshot that is not BMP or PNG is a usage error" test "$status" = 2

finish
