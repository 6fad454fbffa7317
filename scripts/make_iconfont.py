#!/usr/bin/python3
"""Builds the program's icon font: family "iconfont", style "Regular".

One plain glyph at each private-use code point the windows use. The artwork is ours: simple
geometric shapes that read as the icon at small sizes (a cross for close, a bar for minimise,
a frame for maximise and restore, a plus for add). Code points that no window uses stay absent.

Usage: make_iconfont.py <output.ttf>
"""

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


def shapes():
    """Code point -> drawing function."""
    return {
        0xE600: lambda p: frame(p, 128, 32, 896, 800, 80),          # square frame
        0xE624: lambda p: rect(p, 160, 400, 864, 496),              # minimise bar
        0xE64C: plus,                                               # add
        0xE8C9: lambda p: (frame(p, 128, 32, 736, 640, 72),         # restore: two frames
                           rect(p, 288, 704, 896, 784),
                           rect(p, 816, 192, 896, 784)),
        0xE930: lambda p: frame(p, 160, 64, 864, 768, 72),          # maximise
        0xE93D: lambda p: rect(p, 192, 96, 832, 736),               # filled square
        0xEAB6: lambda p: (rect(p, 160, 560, 864, 640),             # menu: three bars
                           rect(p, 160, 368, 864, 448),
                           rect(p, 160, 176, 864, 256)),
        0xEB83: cross,                                              # close
        0xE8D7: lambda p: (rect(p, 464, 96, 560, 800),              # pin: stem and head
                           rect(p, 256, 640, 768, 736)),
        0xE8F4: lambda p: (frame(p, 128, 32, 896, 800, 64),         # window with a title bar
                           rect(p, 192, 640, 832, 736)),
        0xEA4E: lambda p: (rect(p, 160, 96, 320, 800),              # columns
                           rect(p, 432, 96, 592, 800),
                           rect(p, 704, 96, 864, 800)),
        0xE8E8: lambda p: (rect(p, 160, 96, 864, 176),              # baseline with an arrow
                           rect(p, 464, 256, 560, 800)),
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
