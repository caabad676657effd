#!/usr/bin/env python3
"""Draws the navigation bar skins of the demo show: show/navbar/*.png and their descriptions.

    demo/make_navbar_skins.py

Every picture is drawn here from simple shapes (pure Python, no image tools): the classic
skin (one texture with the buttons in three states, their backgrounds and the cells of the
bar, plus the "play" pictures of the pause button) and the video-style skin (background,
track line, slider and three strips of seven buttons). The pictures are committed; this runs
only when someone wants to change them. Tests draw their golden images from these skins.
"""

import math
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "show", "navbar")
SUB = 4  # samples per pixel side


def png(path, width, height, pixels):
    """pixels: rows of (r, g, b, a) tuples."""
    raw = bytearray()
    for row in pixels:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((r, g, b, a))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


class Canvas:
    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [[(0, 0, 0, 0) for _ in range(width)] for _ in range(height)]

    def shape(self, inside, colour, box=None):
        """Blends colour (r, g, b, a) over every pixel by the share of its samples inside."""
        x0, y0, x1, y1 = box if box else (0, 0, self.w, self.h)
        for y in range(max(0, int(y0)), min(self.h, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.w, int(math.ceil(x1)))):
                n = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        if inside(x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB):
                            n += 1
                if n:
                    self.blend(x, y, colour, n / (SUB * SUB))

    def blend(self, x, y, colour, cover):
        r, g, b, a = colour
        sa = a / 255 * cover
        dr, dg, db, da = self.px[y][x]
        da /= 255
        oa = sa + da * (1 - sa)
        if oa <= 0:
            return
        mix = lambda s, d: int(round((s * sa + d * da * (1 - sa)) / oa))
        self.px[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), int(round(oa * 255)))

    def save(self, name):
        png(os.path.join(OUT, name), self.w, self.h, self.px)


# ---- shapes (functions of a point)

def polygon(points):
    def inside(x, y):
        c = False
        n = len(points)
        for i in range(n):
            (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                c = not c
        return c
    return inside


def rect(l, t, r, b):
    return lambda x, y: l <= x < r and t <= y < b


def rounded(l, t, r, b, radius):
    def inside(x, y):
        if not (l <= x < r and t <= y < b):
            return False
        cx = min(max(x, l + radius), r - radius)
        cy = min(max(y, t + radius), b - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


def circle(cx, cy, radius):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius


def ring(cx, cy, radius, width, min_x=None):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        return abs(d - radius) <= width / 2 and (min_x is None or x >= min_x)
    return inside


def line(ax, ay, bx, by, width):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - ax - t * dx, y - ay - t * dy) <= width / 2
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)


def moved(shape, dx, dy, scale=1.0):
    return lambda x, y: shape((x - dx) / scale, (y - dy) / scale)


# ---- icons on a 24 x 24 grid

ICONS = {
    "home": minus(union(polygon([(12, 3), (2.5, 12), (21.5, 12)]), rect(5.5, 11, 18.5, 21)), rect(10.5, 15, 13.5, 21)),
    "backward": union(polygon([(11.5, 6), (11.5, 18), (3, 12)]), polygon([(20.5, 6), (20.5, 18), (12, 12)])),
    "forward": union(polygon([(3.5, 6), (3.5, 18), (12, 12)]), polygon([(12.5, 6), (12.5, 18), (21, 12)])),
    "pause": union(rect(6.5, 5, 10.5, 19), rect(13.5, 5, 17.5, 19)),
    "print": union(minus(rounded(3, 9, 21, 17, 2), rect(7, 13, 17, 17)), rect(7, 4, 17, 8), rect(7, 14, 17, 20.5)),
    "help": union(ring(12, 12, 9, 2), circle(12, 7.5, 1.6), rect(10.9, 10.5, 13.1, 17.5)),
    "exit": union(line(6, 6, 18, 18, 3), line(18, 6, 6, 18, 3)),
    "play": polygon([(7, 4.5), (7, 19.5), (19.5, 12)]),
    "sound": union(rect(3, 9, 7, 15), polygon([(6.5, 9), (12.5, 4), (12.5, 20), (6.5, 15)]),
                   ring(12.5, 12, 4.5, 1.8, 14.5), ring(12.5, 12, 8, 1.8, 15)),
    "mute": union(rect(3, 9, 7, 15), polygon([(6.5, 9), (12.5, 4), (12.5, 20), (6.5, 15)]),
                  line(15, 9, 21, 15, 2), line(21, 9, 15, 15, 2)),
}

CLASSIC_ORDER = ["home", "backward", "forward", "pause", "print", "help", "exit"]
STATE_ICON = [(255, 255, 255, 255), (255, 233, 168, 255), (200, 214, 255, 255)]
STATE_BG = [(43, 58, 85, 210), (61, 90, 138, 230), (28, 41, 64, 240)]


def classic():
    # The texture: icons in rows of 24 (normal, hover, pressed), backgrounds of 32 at y 72,
    # the cells of the bar (8 x 40 each) at y 104.
    t = Canvas(192, 144)
    play = Canvas(192, 144)
    for state in range(3):
        for i, name in enumerate(CLASSIC_ORDER):
            t.shape(moved(ICONS[name], i * 24, state * 24), STATE_ICON[state], (i * 24, state * 24, i * 24 + 24, state * 24 + 24))
        x = CLASSIC_ORDER.index("pause") * 24
        play.shape(moved(ICONS["play"], x, state * 24), STATE_ICON[state], (x, state * 24, x + 24, state * 24 + 24))
        t.shape(rounded(state * 32 + 1, 73, state * 32 + 31, 103, 7), STATE_BG[state], (state * 32, 72, state * 32 + 32, 104))
    cell = (16, 24, 38, 200)
    t.shape(rounded(0, 104, 24, 144, 10), cell, (0, 104, 8, 144))
    t.shape(rect(8, 104, 16, 144), cell, (8, 104, 16, 144))
    t.shape(rounded(-8, 104, 24, 144, 10), cell, (16, 104, 24, 144))
    # A thin light line along the top of the bar.
    t.shape(rect(6, 104, 18, 105), (255, 255, 255, 60), (6, 104, 18, 105))
    t.save("classic.png")
    play.save("classic_play.png")

    lines = [
        "; The demo show's classic navigation bar: drawn by demo/make_navbar_skins.py.",
        "[Common]", "ColsCount=3", "RowsCount=1",
        "[CellWithObjects]", "Cell=2,1", "LeftOffset=2", "TopOffset=4", "RightOffset=2", "BottomOffset=4",
        "[Cell(1:1)]", "Bounds=0,104,8,40", "flnm_Texture=classic.png",
        "[Cell(2:1)]", "Bounds=8,104,8,40", "flnm_Texture=classic.png",
        "[Cell(3:1)]", "Bounds=16,104,8,40", "flnm_Texture=classic.png",
        "[Objects]", "Count=7",
    ]
    for k in range(1, 8):
        lines += ["[Object%d]" % k, "ShiftPressed=1", "Space=4" if k < 7 else "Space=0"]
    for i, name in enumerate(CLASSIC_ORDER):
        x = i * 24
        lines += [
            "[Action-%s]" % name,
            "BtnTextureNormalBounds=%d,0,24,24" % x, "flnm_BtnTextureNormal=classic.png",
            "BtnTextureHoverBounds=%d,24,24,24" % x, "BtnTexturePressedBounds=%d,48,24,24" % x,
            "BgTextureNormalBounds=0,72,32,32", "flnm_BgTextureNormal=classic.png",
            "BgTextureHoverBounds=32,72,32,32", "BgTexturePressedBounds=64,72,32,32",
        ]
        if name == "pause":
            lines.append("flnm_BtnTextureNormalPlay=classic_play.png")
    with open(os.path.join(OUT, "classic.ini"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


VIDEO_ORDER = ["play", "pause", "sound", "mute", "backward", "forward", "exit"]


def video():
    back = Canvas(64, 48)
    back.shape(rounded(0, 0, 64, 60, 12), (12, 16, 24, 215))
    back.shape(rect(10, 0, 54, 1), (255, 255, 255, 50))
    back.save("video_back.png")
    line_ = Canvas(32, 6)
    line_.shape(rounded(0, 0, 32, 6, 3), (150, 160, 180, 255))
    line_.save("video_line.png")
    slider = Canvas(14, 14)
    slider.shape(circle(7, 7, 6.5), (255, 255, 255, 255))
    slider.shape(circle(7, 7, 2.5), (60, 110, 200, 255))
    slider.save("video_slider.png")
    for state, name in enumerate(["normal", "hover", "click"]):
        strip = Canvas(32 * 7, 32)
        for i, icon in enumerate(VIDEO_ORDER):
            if state:
                strip.shape(rounded(i * 32 + 1, 1, i * 32 + 31, 31, 8), STATE_BG[state], (i * 32, 0, i * 32 + 32, 32))
            strip.shape(moved(ICONS[icon], i * 32 + 4, 4), STATE_ICON[state], (i * 32, 0, i * 32 + 32, 32))
        strip.save("video_%s.png" % name)
    lines = [
        "; The video-style navigation bar: drawn by demo/make_navbar_skins.py.",
        "[Common]", "VideoStyle=1", "BgLeft=16", "BgRight=16", "TrackLineLeft=3", "TrackLineRight=3",
        "flnm_back=video_back.png",
        "[Pixel positions]", "BarSize=1280,48", "BtnSize=32,32", "DigitSize=13,18", "TrackHeight=6",
        "VolumeControlLength=90", "LeftSpace=8", "ButtonsTrackSpace=12", "TrackDigitsSpace=12",
        "DigitsSoundBtnSpace=8", "SoundBtnTrackSpace=6", "RightSpace=14",
        "[Trackbar]", "flnm_Line=video_line.png", "flnm_Polzun=video_slider.png",
        "[Buttons]", "flnm_Normal=video_normal.png", "flnm_Hover=video_hover.png", "flnm_Click=video_click.png",
    ]
    with open(os.path.join(OUT, "video.ini"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    classic()
    video()
