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
