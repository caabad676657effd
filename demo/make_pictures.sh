#!/usr/bin/env bash
# Regenerates the demo show's pictures with ImageMagick. The pictures are committed, so this
# runs only when someone wants to change them.
set -euo pipefail
cd "$(dirname "$0")/show/pictures"

convert -size 1600x900 gradient:'#ff9a3c'-'#3b1e5e' \
  \( -size 1600x900 xc:none -fill '#fff3c4' -draw 'circle 800,620 800,480' -blur 0x18 \) -composite \
  \( -size 1600x900 xc:none -fill '#20123a' \
     -draw 'polygon 0,900 0,700 300,640 600,720 900,610 1250,700 1600,630 1600,900' \) -composite \
  -quality 88 sunrise.jpg

convert -size 1600x900 gradient:'#a8e0ff'-'#e8f7ff' \
  \( -size 1600x900 xc:none -fill '#4f8a3c' -draw 'ellipse 400,950 900,380 180,360' \
     -fill '#2f6b2a' -draw 'ellipse 1200,980 1000,400 180,360' \
     -fill '#1d4a1f' -draw 'ellipse 800,1050 1200,330 180,360' \) -composite \
  -quality 88 hills.jpg

convert -size 1600x900 radial-gradient:'#2a4a8a'-'#03060f' \
  \( -size 1600x900 xc:black -seed 7 +noise Random -colorspace gray -threshold 99.7% \
     -morphology dilate disk:0.6 -blur 0x0.6 \) -compose screen -composite \
  \( -size 1600x900 xc:none -fill '#f4f1d0' -draw 'circle 1250,220 1250,150' -blur 0x3 \) \
  -compose over -composite -quality 88 night.jpg

convert -size 512x512 xc:none -fill '#ffffffe0' -draw 'roundrectangle 16,16 496,496 80,80' \
  -fill '#2b6cb0' -draw 'circle 256,256 256,96' -fill white -draw 'polygon 210,170 210,342 360,256' \
  badge.png

convert -size 1600x900 gradient:'#0b132b'-'#1c2541' \
  \( -size 1600x900 xc:none -fill '#5bc0be' \
     -draw 'path "M 0,520 C 300,380 600,650 900,480 S 1400,380 1600,460 L 1600,560 C 1300,470 1000,700 700,580 S 200,520 0,640 Z"' \
     -blur 0x25 \) -compose screen -composite \
  \( -size 1600x900 xc:none -fill '#111' \
     -draw 'polygon 0,900 0,760 200,700 420,780 640,690 900,770 1150,680 1400,760 1600,700 1600,900' \) \
  -compose over -composite -quality 88 aurora.jpg

convert -size 1600x900 gradient:'#ffd6a5'-'#ff7b54' \
  \( -size 1600x900 xc:none -fill '#2d3047' -draw 'rectangle 80,420 240,900' \
     -draw 'rectangle 260,300 400,900' -draw 'rectangle 430,520 560,900' \
     -draw 'rectangle 590,220 760,900' -draw 'rectangle 790,380 930,900' \
     -draw 'rectangle 960,260 1120,900' -draw 'rectangle 1150,470 1290,900' \
     -draw 'rectangle 1320,340 1480,900' -draw 'rectangle 1500,560 1600,900' \) -composite \
  -quality 88 city.jpg

convert -size 1600x900 gradient:'#bde0fe'-'#a2d2ff' \
  \( -size 1600x900 xc:none -fill '#3a86ff' -draw 'rectangle 0,560 1600,900' \) -composite \
  \( -size 1600x900 xc:none -fill '#8338ec' -draw 'polygon 300,560 620,200 940,560' \
     -fill '#5a189a' -draw 'polygon 700,560 1050,150 1400,560' \) -composite \
  \( -size 1600x900 xc:none -fill '#5a189a80' -draw 'polygon 300,560 620,860 940,560' \
     -fill '#3c096c80' -draw 'polygon 700,560 1050,900 1400,560' \) -composite \
  -quality 88 lake.jpg

convert -size 256x256 xc:none -fill '#ffffffe8' -draw 'circle 128,128 128,8' \
  -fill '#e63946' -draw 'polygon 88,64 88,192 200,128' arrow.png

# A white star on transparent ground: the stencil of the masked viewport.
convert -size 512x512 xc:none -fill white \
  -draw 'polygon 256,16 318,190 500,190 352,298 408,476 256,368 104,476 160,298 12,190 194,190' \
  -blur 0x1 star.png

# Two dots going round: an animated GIF played as the video of the last slide.
frames=()
for i in $(seq 0 11); do
  a=$((i * 30))
  frames+=( \( -size 96x96 xc:none -fill '#ffd166' -draw "translate 48,48 rotate $a circle 0,-30 0,-20" \
               -fill '#ef476f' -draw "translate 48,48 rotate $((a + 180)) circle 0,-30 0,-22" \) )
done
convert -delay 8 -loop 0 -dispose background "${frames[@]}" spin.gif

# A photo in Adobe RGB (1998): the lake's colours converted into that space and tagged with
# the player's own Adobe RGB profile, which kvtool writes out (a release build is needed).
# Managed, it looks as the lake does; with -noicc its stored values are shown as they are
# and look duller.
kvtool=${KVTOOL:-../../../build/release/apps/kvtool/kvtool}
profiles=$(mktemp -d)
"$kvtool" icc sRGB -o "$profiles/srgb.icc" >/dev/null
"$kvtool" icc AdobeRGB -o "$profiles/adobe.icc" >/dev/null
convert lake.jpg -profile "$profiles/srgb.icc" -profile "$profiles/adobe.icc" -quality 88 wide_lake.jpg
rm -r "$profiles"
