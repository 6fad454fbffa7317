#!/usr/bin/python3
"""Builds the program's icon font: family "iconfont", style "Regular".

One plain glyph at each private-use code point the windows use, drawn as what the windows use
that code point for (0xE64C is the maximise button, 0xE600 the restore button, 0xE930 a menu
button, 0xE8C9 refresh, 0xE93D add, ...). The artwork is ours: simple geometric shapes that
read as the icon at small sizes. Code points that no window uses stay absent.

Usage: make_iconfont.py <output.ttf>
"""

import math
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNITS = 1024
ASCENT = 896
DESCENT = 128


def rect(pen, x0, y0, x1, y1):
    """A filled rectangle, clockwise as TrueType expects for outer contours."""
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()


def hole(pen, x0, y0, x1, y1):
    """A counter-clockwise rectangle: cuts a hole into the contour around it."""
    pen.moveTo((x0, y0))
    pen.lineTo((x1, y0))
    pen.lineTo((x1, y1))
    pen.lineTo((x0, y1))
    pen.closePath()


def frame(pen, x0, y0, x1, y1, w):
    rect(pen, x0, y0, x1, y1)
    hole(pen, x0 + w, y0 + w, x1 - w, y1 - w)


def cross(pen):
    # Two diagonal bars from corner to corner, both drawn clockwise.
    a, b, w = 160, 864, 90
    for pts in (((a, a + w), (b - w, b), (b, b - w), (a + w, a)),
                ((a + w, b), (b, a + w), (b - w, a), (a, b - w))):
        pen.moveTo(pts[0])
        for pt in pts[1:]:
            pen.lineTo(pt)
        pen.closePath()


def plus(pen):
    rect(pen, 464, 96, 560, 800)
    rect(pen, 160, 400, 864, 496)


def arrow_left(pen):
    # A bar with a head pointing left.
    rect(pen, 320, 400, 864, 496)
    pen.moveTo((160, 448))
    pen.lineTo((448, 736))
    pen.lineTo((448, 160))
    pen.closePath()


def arrow_right(pen):
    rect(pen, 160, 400, 704, 496)
    pen.moveTo((864, 448))
    pen.lineTo((576, 160))
    pen.lineTo((576, 736))
    pen.closePath()


def house(pen):
    # A roof over a body with a door.
    pen.moveTo((512, 832))
    pen.lineTo((896, 480))
    pen.lineTo((128, 480))
    pen.closePath()
    rect(pen, 224, 96, 800, 480)
    hole(pen, 432, 96, 592, 352)


def refresh(pen):
    # A circular arrow: a ring open at the upper right, its clockwise end carrying a head that
    # points on round the circle.
    cx, cy, outer, inner = 512, 448, 352, 256
    start, sweep, steps = 60, 290, 48
    angles = [math.radians(start + sweep * i / steps) for i in range(steps + 1)]
    # Outer edge clockwise (against the angle), inner edge back: one clockwise contour.
    pen.moveTo((round(cx + outer * math.cos(angles[-1])), round(cy + outer * math.sin(angles[-1]))))
    for a in reversed(angles[:-1]):
        pen.lineTo((round(cx + outer * math.cos(a)), round(cy + outer * math.sin(a))))
    for a in angles:
        pen.lineTo((round(cx + inner * math.cos(a)), round(cy + inner * math.sin(a))))
    pen.closePath()
    # The head at the ring's start, wider than the ring, its tip further on clockwise.
    a = math.radians(start)
    tip = math.radians(start - 40)
    mid = (outer + inner) / 2
    base_out, base_in = outer + 80, inner - 80
    pen.moveTo((round(cx + base_in * math.cos(a)), round(cy + base_in * math.sin(a))))
    pen.lineTo((round(cx + base_out * math.cos(a)), round(cy + base_out * math.sin(a))))
    pen.lineTo((round(cx + mid * math.cos(tip)), round(cy + mid * math.sin(tip))))
    pen.closePath()


def support(pen):
    # A question mark: hook and dot.
    rect(pen, 256, 640, 768, 736)
    rect(pen, 672, 448, 768, 640)
    rect(pen, 464, 352, 768, 448)
    rect(pen, 464, 256, 560, 352)
    rect(pen, 464, 64, 560, 160)


def angle_brackets(pen):
    # "< >": the developer tools.
    for pts in (((96, 448), (416, 768), (480, 704), (224, 448), (480, 192), (416, 128)),
                ((928, 448), (608, 128), (544, 192), (800, 448), (544, 704), (608, 768))):
        pen.moveTo(pts[0])
        for pt in pts[1:]:
            pen.lineTo(pt)
        pen.closePath()


def shapes():
    """Code point -> drawing function, by what the windows use each code point for."""
    return {
        0xE600: lambda p: (frame(p, 128, 32, 736, 640, 72),         # restore: two frames
                           rect(p, 288, 704, 896, 784),
                           rect(p, 816, 192, 896, 784)),
        0xE624: lambda p: rect(p, 160, 400, 864, 496),              # minimise bar
        0xE64C: lambda p: frame(p, 160, 64, 864, 768, 72),          # maximise: one frame
        0xE8C9: refresh,                                            # refresh
        0xE930: lambda p: (rect(p, 160, 560, 864, 640),             # menu: three bars
                           rect(p, 160, 368, 864, 448),
                           rect(p, 160, 176, 864, 256)),
        0xE93D: plus,                                               # add
        0xEAB6: support,                                            # support (help)
        0xEB83: cross,                                              # close
        0xE8D7: arrow_left,                                         # back
        0xE8F4: arrow_right,                                        # forward
        0xEA4E: house,                                              # home
        0xE8E8: refresh,                                            # reload the page
        0xE8B7: angle_brackets,                                     # developer tools
    }


def build(path):
    table = shapes()
    order = [".notdef"] + ["uni%04X" % cp for cp in sorted(table)]
    cmap = {cp: "uni%04X" % cp for cp in table}

    glyphs = {}
    pen = TTGlyphPen(None)
    rect(pen, 128, 0, 896, 768)
    hole(pen, 192, 64, 832, 704)
    glyphs[".notdef"] = pen.glyph()
    for cp, draw in table.items():
        pen = TTGlyphPen(None)
        draw(pen)
        glyphs["uni%04X" % cp] = pen.glyph()

    fb = FontBuilder(UNITS, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    metrics = {}
    glyf = fb.font["glyf"]
    for name in order:
        metrics[name] = (UNITS, glyf[name].xMin if hasattr(glyf[name], "xMin") else 0)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT)
    fb.setupNameTable({"familyName": "iconfont", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=ASCENT, sTypoDescender=-DESCENT, usWinAscent=ASCENT,
                usWinDescent=DESCENT)
    fb.setupPost()
    fb.save(path)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit("usage: make_iconfont.py <output.ttf>")
    build(sys.argv[1])
