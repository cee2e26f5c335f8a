#!/bin/sh
# Embedded colour profiles, ours against LittleCMS's own tools (tificc,
# jpgicc), ImageMagick and libvips, one thread each, in one run.
#
# 1. Agreement: a photograph is put into Adobe RGB, ProPhoto (ROMM) RGB, a
#    CMYK press profile and a grey profile with tificc and jpgicc (the
#    profile embedded); each file is then converted back to sRGB by ours
#    (reading it with colour management on) and by tificc from the same
#    samples and embedded profile (a JPEG's samples decoded by ImageMagick),
#    to the sRGB profile both build in. tificc runs twice: in its default
#    precalculation (-c 1) and in the mode ours uses (-c 2, the hi-res grid;
#    grey -c 0, exact). The largest difference and the share of samples
#    within one level are printed.
# 2. Speed: a 24-megapixel JPEG with an embedded Adobe RGB profile converted
#    to an sRGB JPEG (quality 90): ours, jpgicc, vips icc_transform; ours
#    without colour management shows what the conversion itself costs, and
#    an 8x8 JPEG what starting each program costs. The files are written to
#    memory, and then, timed by the wall clock, to the disk (DISK_DIR,
#    default the build folder), where our save waits until the file is
#    durable and the peers do not.
#    Processor times in RUNS interleaved rounds, one thread each and pinned
#    to one processor; rows give the medians and the median of the
#    per-round ratios peer/ours (above 1: ours is faster).
#
#   bench/icc_side_by_side.sh [BUILD_DIR]   (default build-rel)
#
# RUNS (default 5) may be set. Needs liblcms2-utils, icc-profiles-free,
# imagemagick, libvips-tools and mate-backgrounds.
set -eu

ROOT=$(cd "$(dirname "$0")/.." && pwd)
. "$ROOT/bench/peers_lib.sh"
BUILD=$(build_dir "${1-}")
RUNS=${RUNS:-5}
need tificc jpgicc vips python3
im_binary
ICC=/usr/share/color/icc
SRGB=$ICC/sRGB.icc
ADOBE=$ICC/compatibleWithAdobeRGB1998.icc
PROPHOTO=$ICC/ghostscript/rommrgb.icc
CMYK=$ICC/ghostscript/default_cmyk.icc
GREY=$ICC/Gray.icc
PHOTO=/usr/share/backgrounds/mate/nature/Storm.jpg
for f in "$SRGB" "$ADOBE" "$PROPHOTO" "$CMYK" "$GREY" "$PHOTO"; do
  [ -f "$f" ] || { echo "missing $f" >&2; exit 1; }
done

build_tools "$BUILD" icc_convert
OURS=$BUILD/bin/icc_convert

scratch memory
im_resource_policy "$WORK"
DISK=$(mktemp -d -p "${DISK_DIR:-$BUILD}")
trap 'rm -rf "$WORK" "$DISK"' EXIT

# Largest difference of two PPM files and the share of samples within 1.
cmp_ppm() {
  python3 - "$1" "$2" <<'PY'
import sys
def ppm(p):
    d = open(p, 'rb').read()
    f, i = [], 0
    while len(f) < 4:
        while d[i:i+1].isspace(): i += 1
        if d[i:i+1] == b'#':
            while d[i:i+1] != b'\n': i += 1
            continue
        j = i
        while not d[j:j+1].isspace(): j += 1
        f.append(d[i:j]); i = j
    px = d[i+1:]
    # A grey file counts as three equal samples a pixel.
    if f[0] == b'P5':
        px = bytes(v for v in px for _ in range(3))
    return (int(f[1]), int(f[2])), px
(sa, a), (sb, b) = ppm(sys.argv[1]), ppm(sys.argv[2])
if sa != sb or len(a) != len(b):
    print("sizes differ", sa, sb); sys.exit(0)
diff = [abs(x - y) for x, y in zip(a, b)]
print("max %d, within 1: %.3f%%" % (max(diff), 100.0 * sum(1 for v in diff if v <= 1) / len(diff)))
PY
}

echo "== agreement with the peers (1200-pixel-wide photograph)"
"$IM" "$PHOTO" -resize 1200x -depth 8 -compress none "$WORK/base.tif"
"$IM" "$WORK/base.tif" -quality 95 "$WORK/base.jpg"
for name in adobe prophoto cmyk grey; do
  case $name in
    adobe) prof=$ADOBE mode=2 ;;
    prophoto) prof=$PROPHOTO mode=2 ;;
    cmyk) prof=$CMYK mode=2 ;;
    grey) prof=$GREY mode=0 ;;
  esac
  tificc -o "$prof" -e "$WORK/base.tif" "$WORK/$name.tif" 2>/dev/null
  jpgicc -o "$prof" -e -q 95 "$WORK/base.jpg" "$WORK/$name.jpg" 2>/dev/null
  "$IM" "$WORK/$name.jpg" -compress none "$WORK/${name}_jpg.tif"
  for kind in tif jpg; do
    if [ $kind = tif ]; then samples=$WORK/$name.tif; else samples=$WORK/${name}_jpg.tif; fi
    line="$(echo $kind | tr a-z A-Z) $name:"
    if ! "$OURS" "$WORK/$name.$kind" "$WORK/ours.ppm" 2>/dev/null; then
      echo "$line not read"
      continue
    fi
    for c in 1 $mode; do
      tificc -c $c "$samples" "$WORK/peer.tif" 2>/dev/null
      "$IM" "$WORK/peer.tif" -depth 8 -type TrueColor "$WORK/peer.ppm"
      line="$line tificc -c $c: $(cmp_ppm "$WORK/ours.ppm" "$WORK/peer.ppm");"
    done
    echo "$line"
  done
done

"$IM" "$PHOTO" -resize 6000x4000! -quality 95 "$WORK/big.jpg"
jpgicc -i "$SRGB" -o "$ADOBE" -e -q 95 "$WORK/big.jpg" "$WORK/big_adobe.jpg" 2>/dev/null
"$IM" -size 8x8 xc:orange -type TrueColor "$WORK/tiny.jpg"
jpgicc -o "$ADOBE" -e "$WORK/tiny.jpg" "$WORK/tiny_adobe.jpg" 2>/dev/null
note "== speed: 24 MP JPEG, embedded Adobe RGB to sRGB"
one_thread
row "adobe->sRGB 24MP" "$OURS $WORK/big_adobe.jpg $WORK/o.jpg" \
  jpgicc "jpgicc -q 90 $WORK/big_adobe.jpg $WORK/j.jpg" \
  vips "vips icc_transform $WORK/big_adobe.jpg $WORK/v.jpg[Q=90] $SRGB --embedded" \
  ours-unmanaged "$OURS $WORK/big_adobe.jpg $WORK/p.jpg plain"
ratios wall_ms "adobe->sRGB 24MP to disk, wall" "$OURS $WORK/big_adobe.jpg $DISK/o.jpg" \
  jpgicc "jpgicc -q 90 $WORK/big_adobe.jpg $DISK/j.jpg" \
  vips "vips icc_transform $WORK/big_adobe.jpg $DISK/v.jpg[Q=90] $SRGB --embedded"
ratios wall_ms "adobe->sRGB 24MP in memory, wall" "$OURS $WORK/big_adobe.jpg $WORK/o.jpg" \
  jpgicc "jpgicc -q 90 $WORK/big_adobe.jpg $WORK/j.jpg" \
  vips "vips icc_transform $WORK/big_adobe.jpg $WORK/v.jpg[Q=90] $SRGB --embedded"
row "start only (8x8)" "$OURS $WORK/tiny_adobe.jpg $WORK/o8.jpg" \
  jpgicc "jpgicc $WORK/tiny_adobe.jpg $WORK/j8.jpg" \
  vips "vips icc_transform $WORK/tiny_adobe.jpg $WORK/v8.jpg $SRGB --embedded"
note "load after: $(load)"
