#!/usr/bin/env python3
"""Draws the viewer's image strips: one PNG per strip, 16x16 pictures side by side on the
transparent colour (the bottom-left pixel, fuchsia), plain RGB without an alpha channel; and
writes the header of their named indexes (components/common/strip_pictures.h), which the forms use.

Run from this folder: python3 draw_strips.py. Only the Python standard library is used; the
output is the same on every run, so the committed files can be checked by running it again.
"""
import struct
import zlib

SIZE = 16
BACK = (255, 0, 255)

DARK = (40, 40, 40)
WHITE = (255, 255, 255)
PAPER = (250, 250, 240)
GREY = (150, 150, 150)
LIGHT = (205, 205, 205)
RED = (210, 30, 30)
GREEN = (30, 160, 40)
BLUE = (30, 80, 200)
NAVY = (20, 40, 120)
GOLD = (230, 170, 20)
YELLOW = (250, 220, 60)
ORANGE = (240, 130, 20)
BROWN = (150, 90, 30)
TEAL = (20, 140, 150)

# 3x5 glyphs of the digits and the few signs the pictures write.
FONT = {
    "0": ["111", "101", "101", "101", "111"],
    "1": ["010", "110", "010", "010", "111"],
    "2": ["111", "001", "111", "100", "111"],
    "3": ["111", "001", "111", "001", "111"],
    "4": ["101", "101", "111", "001", "001"],
    "5": ["111", "100", "111", "001", "111"],
    "6": ["111", "100", "111", "101", "111"],
    "7": ["111", "001", "010", "010", "010"],
    "8": ["111", "101", "111", "101", "111"],
    "9": ["111", "101", "111", "001", "111"],
    "?": ["111", "001", "011", "000", "010"],
    "!": ["010", "010", "010", "000", "010"],
    "i": ["010", "000", "010", "010", "010"],
    ".": ["000", "000", "000", "000", "010"],
}


class Tile:
    """One 16x16 picture."""

    def __init__(self):
        self.px = [[BACK] * SIZE for _ in range(SIZE)]

    def dot(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = c

    def box(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.dot(x, y0, c)
            self.dot(x, y1, c)
        for y in range(y0, y1 + 1):
            self.dot(x0, y, c)
            self.dot(x1, y, c)

    def line(self, x0, y0, x1, y1, c, width=1):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            for w in range(width):
                self.dot(x0 + (w if dy != 0 and dx <= -dy else 0), y0 + (w if dx > -dy else 0), c)
            if x0 == x1 and y0 == y1:
                break
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def disc(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r:
                    self.dot(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(SIZE):
            for x in range(SIZE):
                d = (x - cx) ** 2 + (y - cy) ** 2
                if r * r - r <= d <= r * r + r:
                    self.dot(x, y, c)

    def text(self, x, y, s, c):
        for ch in s:
            for row, bits in enumerate(FONT[ch]):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.dot(x + col, y + row, c)
            x += 4


# ---- pictures -------------------------------------------------------------------------------

def key(t, c=GOLD, dx=0, dy=0):
    t.ring(4 + dx, 6 + dy, 3, DARK)
    t.disc(4 + dx, 6 + dy, 2, c)
    t.dot(4 + dx, 6 + dy, BACK)
    t.box(7 + dx, 5 + dy, 14 + dx, 7 + dy, c)
    t.frame(7 + dx, 5 + dy, 14 + dx, 7 + dy, DARK)
    t.box(11 + dx, 8 + dy, 12 + dx, 10 + dy, DARK)
    t.box(14 + dx, 8 + dy, 14 + dx, 9 + dy, DARK)


def paper(t):
    t.box(2, 1, 12, 14, PAPER)
    t.frame(2, 1, 12, 14, DARK)
    for y in (4, 6, 8):
        t.line(4, y, 10, y, GREY)


def cert(t, seal=RED):
    paper(t)
    t.disc(10, 11, 3, seal)
    t.ring(10, 11, 3, DARK)
    t.box(9, 14, 9, 15, seal)
    t.box(11, 14, 11, 15, seal)


def request(t):
    paper(t)
    t.box(7, 8, 14, 15, BLUE)
    t.text(9, 9, "?", WHITE)


def arrow_down(t, c=GREEN, x=11, y=8):
    t.box(x - 1, y, x + 1, y + 3, c)
    for i in range(4):
        t.line(x - 3 + i, y + 4 + i, x + 3 - i, y + 4 + i, c)


def arrow_right(t, c=GREEN, y=12):
    t.box(2, y - 1, 8, y + 1, c)
    for i in range(4):
        t.line(9 + i, y - 3 + i, 9 + i, y + 3 - i, c)


def arrow_left(t, c=GREY, y=12):
    t.box(7, y - 1, 13, y + 1, c)
    for i in range(4):
        t.line(6 - i, y - 3 + i, 6 - i, y + 3 - i, c)


def folder(t, open_=False):
    t.box(1, 4, 6, 5, BROWN)
    t.box(1, 5, 14, 13, YELLOW)
    t.frame(1, 5, 14, 13, BROWN)
    if open_:
        t.box(3, 8, 15, 13, ORANGE)
        t.frame(3, 8, 15, 13, BROWN)


def disk(t, c=BLUE):
    t.box(1, 1, 14, 14, c)
    t.frame(1, 1, 14, 14, DARK)
    t.box(4, 1, 11, 6, WHITE)
    t.box(9, 2, 10, 5, DARK)
    t.box(3, 9, 12, 14, LIGHT)


def cross(t, c=RED, a=3, b=12):
    t.line(a, a, b, b, c, 2)
    t.line(b, a, a, b, c, 2)


def tick(t, c=GREEN):
    t.line(2, 8, 6, 12, c, 2)
    t.line(6, 12, 13, 3, c, 2)


def plus(t, c=GREEN):
    t.box(7, 2, 8, 13, c)
    t.box(2, 7, 13, 8, c)


def padlock(t):
    t.ring(8, 5, 3, DARK)
    t.box(3, 7, 12, 14, GOLD)
    t.frame(3, 7, 12, 14, DARK)
    t.box(7, 9, 8, 12, DARK)


def magnifier(t):
    t.disc(6, 6, 4, LIGHT)
    t.ring(6, 6, 4, DARK)
    t.line(9, 9, 14, 14, BROWN, 2)


def printer(t):
    t.box(4, 1, 11, 5, PAPER)
    t.frame(4, 1, 11, 5, DARK)
    t.box(1, 6, 14, 11, GREY)
    t.frame(1, 6, 14, 11, DARK)
    t.box(4, 10, 11, 14, PAPER)
    t.frame(4, 10, 11, 14, DARK)
    t.dot(12, 8, GREEN)


def clock(t):
    t.disc(8, 8, 6, WHITE)
    t.ring(8, 8, 6, BLUE)
    t.line(8, 8, 8, 4, DARK)
    t.line(8, 8, 11, 8, DARK)


def pencil(t):
    t.line(3, 12, 12, 3, ORANGE, 2)
    t.line(2, 13, 3, 12, DARK)
    t.dot(13, 2, RED)


def badge(t, sign, c):
    t.disc(8, 8, 6, c)
    t.text(7, 6, sign, WHITE)


def flag(t):
    t.box(3, 2, 3, 14, DARK)
    t.box(4, 2, 12, 8, YELLOW)
    t.frame(4, 2, 12, 8, ORANGE)


def copy(t):
    t.box(1, 1, 9, 10, PAPER)
    t.frame(1, 1, 9, 10, DARK)
    t.box(6, 5, 14, 14, PAPER)
    t.frame(6, 5, 14, 14, DARK)


def gear(t):
    t.disc(8, 8, 5, GREY)
    for x, y in ((8, 1), (8, 14), (1, 8), (14, 8), (3, 3), (12, 12), (3, 12), (12, 3)):
        t.box(x - 1, y - 1, x, y, GREY)
    t.disc(8, 8, 2, WHITE)


def pause(t):
    t.box(4, 3, 6, 12, BLUE)
    t.box(9, 3, 11, 12, BLUE)


def refresh(t):
    t.ring(8, 8, 5, GREEN)
    t.box(9, 1, 13, 4, BACK)
    t.line(10, 1, 13, 3, GREEN, 2)


def number(t, n):
    """A numbered tile, for pictures no form names."""
    t.box(1, 1, 14, 14, LIGHT)
    t.frame(1, 1, 14, 14, GREY)
    s = str(n)
    t.text(8 - 2 * len(s) + 1, 5, s, NAVY)


def pic(*steps):
    def draw(t):
        for s in steps:
            s(t)
    return draw


# ---- strips ---------------------------------------------------------------------------------

# Each strip is a list of (name, picture): the name is the picture's index in the header of named
# indexes (None for the numbered tiles no form uses).

PAGE_CONTROL = [
    ("ActiveKeys", pic(lambda t: key(t, GOLD))),
    ("Key", pic(lambda t: key(t, GREY))),
    ("Certificates", pic(lambda t: cert(t))),
    ("Container", pic(lambda t: folder(t))),
    ("PublicKeys", pic(paper)),
    ("PrivateKeys", pic(paper, lambda t: key(t, GOLD, 0, 6))),
    ("NextKeys", pic(lambda t: key(t, BLUE, 0, -3), lambda t: arrow_right(t))),
    ("Requests", pic(request)),
    ("KeyAgreementKey", pic(lambda t: key(t, TEAL), lambda t: t.box(2, 12, 13, 14, TEAL))),
    ("SignatureKey", pic(lambda t: key(t, RED), pencil)),
    ("PreviousKeys", pic(lambda t: key(t, GREY, 0, -3), lambda t: arrow_left(t))),
    ("StartIssuer", pic(lambda t: cert(t, ORANGE), lambda t: t.text(4, 3, "!", RED))),
    ("OtherCertificate", pic(lambda t: cert(t, GREY))),
    ("RootCa", pic(lambda t: cert(t, GOLD), lambda t: t.box(3, 2, 11, 3, GOLD))),
    ("Ca", pic(lambda t: cert(t, BLUE))),
    ("Critical", pic(lambda t: badge(t, "!", RED))),
]

MAIN_TOOLBAR_NAMED = {
    0: ("New", pic(plus)),
    1: ("ChangeKeys", pic(lambda t: key(t, GOLD, 0, -3), lambda t: key(t, BLUE, 0, 5))),
    2: ("Open", pic(lambda t: folder(t, True))),
    3: ("Save", pic(disk)),
    4: ("Close", pic(lambda t: cross(t, DARK))),
    5: ("Print", pic(printer)),
    6: ("RequestStatus", pic(clock)),
    7: ("Delete", pic(cross)),
    8: ("AddCertificate", pic(lambda t: cert(t), lambda t: arrow_down(t, GREEN, 4, 4))),
    9: ("Password", pic(padlock, lambda t: t.box(5, 9, 10, 10, WHITE))),
    10: ("GenerateKeys", pic(lambda t: key(t, GREEN))),
    11: ("Block", pic(padlock)),
    12: ("Refresh", pic(refresh)),
    13: ("Find", pic(magnifier)),
    14: ("Copy", pic(copy)),
    15: ("SaveCertificate",
         pic(lambda t: cert(t), lambda t: t.box(0, 9, 6, 15, BLUE), lambda t: t.box(1, 10, 5, 12, WHITE))),
    16: ("About", pic(lambda t: badge(t, "i", BLUE))),
    17: ("Settings", pic(gear)),
    24: ("FetchCertificate", pic(lambda t: cert(t), lambda t: arrow_down(t, GREEN, 5, 1))),
    34: ("SaveRequest", pic(request, lambda t: t.box(0, 9, 6, 15, BLUE), lambda t: t.box(1, 10, 5, 12, WHITE))),
}
MAIN_TOOLBAR = [MAIN_TOOLBAR_NAMED.get(i, (None, (lambda n: lambda t: number(t, n))(i))) for i in range(36)]

SEL_RECEIVER = [("Ok", pic(tick)), ("Cancel", pic(cross)), ("Verify", pic(magnifier)),
                ("Refresh", pic(refresh)), ("Add", pic(plus)), ("Close", pic(lambda t: cross(t, DARK)))]

EVENTS = [("Information", pic(lambda t: badge(t, "i", BLUE))), ("Error", pic(lambda t: badge(t, "!", RED))),
          ("Mark", pic(flag))]

LOG_WINDOW = [("Close", pic(lambda t: cross(t, DARK))), ("Save", pic(disk)), ("Copy", pic(copy)),
              ("Settings", pic(gear)), ("Pause", pic(pause)), ("Find", pic(magnifier)), ("Print", pic(printer)),
              ("Clear", pic(cross))]

OBJ_LIST = [("Choose", pic(tick)), ("Cancel", pic(cross)), ("Create", pic(plus)), ("Edit", pic(pencil)),
            ("Delete", pic(lambda t: cross(t, DARK))), ("Prefix", pic(lambda t: t.text(2, 5, "1.2", NAVY))),
            ("Find", pic(magnifier)), ("FindNext", pic(magnifier, lambda t: arrow_right(t, BLUE, 13))),
            ("FindPrev", pic(magnifier, lambda t: arrow_left(t, BLUE, 13))),
            ("Critical", pic(lambda t: badge(t, "!", RED)))]

KEY_STATES = [("Active", pic(lambda t: key(t, GREEN))), ("Next", pic(lambda t: key(t, BLUE))),
              ("Previous", pic(lambda t: key(t, GREY))),
              ("Blocked", pic(lambda t: key(t, RED), lambda t: cross(t, RED, 8, 15)))]


def vivid(c):
    return c


def normal(c):
    """Tool-bar pictures at rest: colours a third of the way to their grey."""
    g = (c[0] * 30 + c[1] * 59 + c[2] * 11) // 100
    return tuple((2 * v + g) // 3 for v in c)


def disabled(c):
    g = (c[0] * 30 + c[1] * 59 + c[2] * 11) // 100
    g = 128 + g // 2
    return (g, g, g)


STRIPS = [
    ("BMP_keyStateImageList", KEY_STATES, vivid),
    ("BMP_RootCaMainToolBar", MAIN_TOOLBAR, vivid),
    ("BMP_RootCaMainToolBar_bl", MAIN_TOOLBAR, normal),
    ("BMP_RootCaMainToolBar_gr", MAIN_TOOLBAR, disabled),
    ("BMP_RootCaMainPageControl", PAGE_CONTROL, vivid),
    ("BMP_SelReceiverToolbar", SEL_RECEIVER, vivid),
    ("BMP_SelReceiverToolbar_bl", SEL_RECEIVER, normal),
    ("BMP_EventImageList", EVENTS, vivid),
    ("BMP_LogWindowToolBar", LOG_WINDOW, vivid),
    ("BMP_LogWindowToolBar_bl", LOG_WINDOW, normal),
    ("BMP_ObjListEditorToolBar", OBJ_LIST, vivid),
    ("BMP_ObjListEditorToolBar_bl", OBJ_LIST, normal),
]


def png(width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


HEADER = "../include/components/common/strip_pictures.h"


def header():
    """The named indexes: one namespace per picture list, named after its first strip."""
    lines = [
        "// The named pictures of the viewer's image strips: per strip (its tones share the pictures)",
        "// the index of each picture the forms use. Written by draw_strips.py together with the strips;",
        "// draw them again rather than edit this file.",
        "#pragma once",
        "",
        "namespace strips {",
    ]
    done = []
    for name, pictures, _ in STRIPS:
        if any(pictures is d for d in done):
            continue
        done.append(pictures)
        tones = [n for n, p, _ in STRIPS if p is pictures]
        space = name[len("BMP_"):]
        lines += ["", "/// " + ", ".join('\"%s\"' % n for n in tones) + ".",
                  "namespace %s {" % space, "enum Picture : int {"]
        lines += ["    k%s = %d," % (label, i) for i, (label, _) in enumerate(pictures) if label]
        lines += ["};", "/// Pictures in the strip.", "inline constexpr int kCount = %d;" % len(pictures),
                  "} // namespace %s" % space]
    lines += ["", "} // namespace strips", ""]
    return "\n".join(lines)


def main():
    with open(HEADER, "w") as f:
        f.write(header())
    for name, pictures, tone in STRIPS:
        tiles = []
        for _, draw in pictures:
            t = Tile()
            draw(t)
            tiles.append(t)
        rows = []
        for y in range(SIZE):
            row = []
            for t in tiles:
                row.extend(p if p == BACK else tone(p) for p in t.px[y])
            rows.append(row)
        with open(name + ".png", "wb") as f:
            f.write(png(SIZE * len(tiles), SIZE, rows))


if __name__ == "__main__":
    main()
