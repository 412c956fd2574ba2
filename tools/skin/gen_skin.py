#!/usr/bin/env python3
"""Draws the built-in skin's images and writes its index.

    gen_skin.py DEFINITION FACE OUTDIR

Reads the definition (ekstyle.xml), draws every texture image it names, the 53
standard icons, the 5 message pictures and the 14 cursors as 32-bit TGA files
in OUTDIR, copies the library face there, and writes OUTDIR/ekstyle.index.xml:
the definition with a "resources" element naming each entry and its source
file, for `ekpack resources --index`. Everything is drawn from code (shapes
sampled 4 x 4 per pixel), so two runs give the same bytes. Standard library only.
"""

import math
import os
import shutil
import struct
import sys
import xml.etree.ElementTree as ET

ICONS = ["left", "right", "up", "down", "add", "delete", "moveup", "movedown", "duplicate", "report", "list",
         "eye", "plus", "minus", "mul", "div", "close", "maximize", "unmaximize", "minimize", "help", "collapse",
         "load", "save", "saveas", "deletefile", "directory", "directoryup", "cancel", "ok", "default", "enable",
         "pencil", "selector", "eraser", "arrow", "clipboardcopy", "clipboardpaste", "process", "play", "pause",
         "zoomin", "zoomout", "zoomdefault", "bullet1", "bullet2", "bullet3", "checkboxoff", "checkboxon",
         "checkboxgrayed", "www", "mail", "phone"]
BITMAPS = ["yes", "no", "notice", "question", "exclamation"]
CURSORS = ["arrow", "wait", "cross", "ibeam", "link", "no", "pen", "eraser", "selection", "move", "size",
           "arrowud", "arrowlr", "hollow"]
SAMPLES = 4

# ---- shapes: each is inside(x, y) for a point in pixel coordinates


def rrect(x0, y0, x1, y1, r=0.0):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + 1e-9
    return inside


def ring(outer, inner):
    return lambda x, y: outer(x, y) and not inner(x, y)


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def circle(cx, cy, r, w=1.2):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= w / 2


def seg(x0, y0, x1, y1, w=1.5):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def inside(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - (x0 + t * dx), y - (y0 + t * dy)) <= w / 2
    return inside


def poly(points):
    def inside(x, y):
        result = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                result = not result
        return result
    return inside


def path(points, w=1.5):
    parts = [seg(*points[i], *points[i + 1], w) for i in range(len(points) - 1)]
    return lambda x, y: any(p(x, y) for p in parts)


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# ---- rendering


def render(width, height, layers):
    """layers: (shape, colour) with colour (r, g, b, a) or a function of (x, y)."""
    pixels = []
    offsets = [(i + 0.5) / SAMPLES for i in range(SAMPLES)]
    for py in range(height):
        for px in range(width):
            r = g = b = a = 0.0
            for shape, colour in layers:
                hits = sum(1 for oy in offsets for ox in offsets if shape(px + ox, py + oy))
                if hits == 0:
                    continue
                c = colour(px + 0.5, py + 0.5) if callable(colour) else colour
                cover = hits / (SAMPLES * SAMPLES) * c[3] / 255.0
                out_a = cover + a * (1 - cover)
                if out_a > 0:
                    r = (c[0] * cover + r * a * (1 - cover)) / out_a
                    g = (c[1] * cover + g * a * (1 - cover)) / out_a
                    b = (c[2] * cover + b * a * (1 - cover)) / out_a
                a = out_a
            pixels.append((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(a * 255 + 0.5)))
    return width, height, pixels


def tga(image):
    width, height, pixels = image
    head = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, width, height, 32, 0x28)
    return head + b"".join(struct.pack("BBBB", b, g, r, a) for r, g, b, a in pixels)


def grey(v, a=255):
    v = max(0, min(255, int(v)))
    return (v, v, v, a)


def vgradient(top, bottom, y0, y1):
    return lambda x, y: grey(top + (bottom - top) * min(1.0, max(0.0, (y - y0) / max(1e-9, y1 - y0))))


# ---- texture images: "<kind>.<state>"

STATE_SHIFT = {"normal": 0, "hl": 14, "clicked": -28, "focused": 0, "disabled": 0}


def bevel(w, h, r, state, top=250, bottom=214, border=140):
    """A raised rounded box: lighter when highlighted, pressed in when clicked,
    outlined when focused, flat when disabled."""
    shift = STATE_SHIFT[state]
    if state == "clicked":
        top, bottom = bottom + shift, top + shift
    elif state == "disabled":
        top = bottom = 232
        border = 190
    else:
        top, bottom = top + shift, bottom + shift
    outer = rrect(0, 0, w, h, r)
    inner = rrect(1, 1, w - 1, h - 1, max(0.0, r - 1))
    layers = [(inner, vgradient(top, bottom, 1, h - 1)), (ring(outer, inner), grey(border))]
    if state == "focused":
        layers.append((ring(rrect(2, 2, w - 2, h - 2, max(0.0, r - 2)), rrect(3, 3, w - 3, h - 3, max(0.0, r - 3))),
                       grey(80, 200)))
    if state == "clicked":
        layers.append((ring(inner, rrect(2, 2, w - 1, h - 1, max(0.0, r - 1))), grey(150, 160)))
    return layers


def flat(w, h, r, fill, border):
    outer = rrect(0, 0, w, h, r)
    inner = rrect(1, 1, w - 1, h - 1, max(0.0, r - 1))
    return [(inner, grey(fill)), (ring(outer, inner), grey(border))]


def check_mark(cx, cy, s, colour):
    return (path([(cx - 0.35 * s, cy), (cx - 0.1 * s, cy + 0.28 * s), (cx + 0.38 * s, cy - 0.3 * s)], 0.18 * s + 0.6),
            colour)


def texture(kind, state):
    mark = grey(60 if state != "disabled" else 150)
    if kind == "empty":
        return render(1, 1, [])
    if kind == "frame":
        return render(12, 12, flat(12, 12, 3, 244, 170))
    if kind == "edit":
        return render(12, 12, flat(12, 12, 2, 255, 150) + [(rrect(1, 1, 11, 2), grey(210))])
    if kind == "caption":
        # Dark enough that the white caption text stands 4.5:1 out of the
        # band in the title colour's hue.
        return render(16, 18, [(rrect(0, 0, 16, 18, 3), vgradient(164, 134, 0, 18))])
    if kind in ("button", "valuebutton"):
        return render(24, 24, bevel(24, 24, 4, state))
    if kind == "captionbutton":
        return render(16, 16, bevel(16, 16, 3, state, 236, 200, 120))
    if kind.startswith("check") or kind.startswith("radio"):
        round_box = kind.startswith("radio")
        size = 16
        layers = [(disc(8, 8, 6.5), grey(150)), (disc(8, 8, 5.5), vgradient(255, 226, 2, 14))] if round_box else \
            bevel(size, size, 2, state, 255, 228, 150)
        if round_box and state != "normal":
            layers = [(disc(8, 8, 6.5), grey({"hl": 120, "clicked": 110, "focused": 70, "disabled": 190}[state])),
                      (disc(8, 8, 5.5), vgradient(*({"hl": (255, 240), "clicked": (214, 240), "focused": (255, 226),
                                                     "disabled": (234, 234)}[state]), 2, 14))]
        if kind.endswith("on"):
            layers.append((disc(8, 8, 2.6), mark) if round_box else check_mark(8, 8, 11, mark))
        elif kind.endswith("grayed"):
            layers.append((disc(8, 8, 2.6), grey(150)) if round_box else (rrect(4.5, 4.5, 11.5, 11.5, 1), grey(150)))
        return render(size, size, layers)
    if kind == "groove":
        return render(12, 6, flat(12, 6, 2.5, 205 if state == "normal" else 228, 150 if state == "normal" else 190))
    if kind == "thumb":
        return render(12, 18, bevel(12, 18, 3, state))
    if kind == "progress":
        return render(12, 6, [(rrect(0, 0, 12, 6, 2.5), vgradient(215, 170, 0, 6))])
    if kind == "rotator":
        top, bottom = {"normal": (250, 205), "hl": (255, 220), "disabled": (232, 232)}[state]
        return render(32, 32, [(disc(16, 16, 15.5), grey(140 if state != "disabled" else 190)),
                               (disc(16, 16, 14.5), vgradient(top, bottom, 2, 30))])
    if kind == "rotatormark":
        return render(6, 6, [(disc(3, 3, 2.8), grey(200))])
    if kind in ("tabband", "barband"):
        return render(8, 8, [(rrect(0, 0, 8, 8), grey(236)), (rrect(0, 7, 8, 8), grey(160))])
    if kind == "baritem" and state in ("normal", "focused", "disabled"):
        # A menu-bar entry at rest is its text on the band, not a box, also
        # while the bar has the focus (its highlighted entry shows that).
        return render(16, 20, [])
    if kind in ("tabitem", "baritem"):
        layers = bevel(16, 20, 3, state, 246, 226, 160)
        return render(16, 20, layers)
    if kind in ("tabselected", "barselected"):
        return render(16, 20, bevel(16, 20, 3, state, 214, 196, 150))
    if kind in ("vtrack", "htrack"):
        return render(12, 12, flat(12, 12, 2, 226 if state == "normal" else 236, 204))
    if kind in ("vlocator", "hlocator"):
        return render(12, 12, bevel(12, 12, 4, state))
    if kind in ("selector", "selecteditem"):
        # Light enough that the dark item text stands 4.5:1 out of it.
        return render(8, 8, [(rrect(0, 0, 8, 8, 2), grey(240)), (ring(rrect(0, 0, 8, 8, 2), rrect(1, 1, 7, 7, 1)),
                                                                 grey(176))])
    if kind in ("vsplit", "hsplit"):
        w, h = (6, 12) if kind == "vsplit" else (12, 6)
        fill = {"normal": 228, "hl": 240, "clicked": 206}[state]
        dots = [disc(3, 3 + 3 * i, 0.9) if kind == "vsplit" else disc(3 + 3 * i, 3, 0.9) for i in range(3)]
        return render(w, h, [(rrect(0, 0, w, h), grey(fill)), (union(*dots), grey(140))])
    if kind == "itemcheck":
        layers = flat(12, 12, 2, 255, 130)
        if state == "on":
            layers.append(check_mark(6, 6, 9, grey(40)))
        elif state == "grayed":
            layers.append((rrect(3, 3, 9, 9, 1), grey(150)))
        return render(12, 12, layers)
    raise SystemExit("no drawing for texture " + kind + "." + state)


# ---- icons (16 x 16), message pictures (32 x 32), cursors (32 x 32)

INK = (48, 48, 48, 255)


def arrow_shape(direction, cx=8, cy=8, s=1.0):
    head = {"left": [(2, 8), (8, 2.5), (8, 13.5)], "right": [(14, 8), (8, 2.5), (8, 13.5)],
            "up": [(8, 2), (2.5, 8), (13.5, 8)], "down": [(8, 14), (2.5, 8), (13.5, 8)]}[direction]
    shaft = {"left": rrect(7, 6, 14, 10), "right": rrect(2, 6, 9, 10), "up": rrect(6, 7, 10, 14),
             "down": rrect(6, 2, 10, 9)}[direction]
    return union(poly(head), shaft)


def page(x0=3, y0=1.5, x1=12.5, y1=14.5):
    return ring(rrect(x0, y0, x1, y1, 1), rrect(x0 + 1.2, y0 + 1.2, x1 - 1.2, y1 - 1.2))


def folder():
    return union(ring(rrect(1.5, 4, 14.5, 13.5, 1), rrect(2.7, 6.5, 13.3, 12.3)), rrect(1.5, 3, 7, 5.5, 1),
                 rrect(1.5, 5.5, 14.5, 6.7))


def magnifier():
    return union(circle(6.5, 6.5, 4.2, 1.6), seg(9.6, 9.6, 14, 14, 2.4))


def disk():
    return union(ring(rrect(2, 2, 14, 14, 1.5), rrect(3.3, 3.3, 12.7, 12.7)), rrect(5, 2, 11, 6.5),
                 rrect(4.5, 9, 11.5, 14))


ICON_SHAPES = {
    "left": arrow_shape("left"), "right": arrow_shape("right"), "up": arrow_shape("up"),
    "down": arrow_shape("down"),
    "add": union(circle(8, 8, 6.2), rrect(7.2, 4, 8.8, 12), rrect(4, 7.2, 12, 8.8)),
    "delete": union(seg(4, 4, 12, 12, 2), seg(12, 4, 4, 12, 2)),
    "moveup": union(poly([(8, 1.5), (3, 7), (13, 7)]), rrect(6.5, 7, 9.5, 11), rrect(3, 12.5, 13, 14.5)),
    "movedown": union(poly([(8, 14.5), (3, 9), (13, 9)]), rrect(6.5, 5, 9.5, 9), rrect(3, 1.5, 13, 3.5)),
    "duplicate": union(page(2, 1.5, 10, 11), ring(rrect(6, 5, 14, 14.5, 1), rrect(7.2, 6.2, 12.8, 13.3))),
    "report": union(page(), rrect(5, 5, 10.5, 6), rrect(5, 8, 10.5, 9), rrect(5, 11, 9, 12)),
    "list": union(*[union(rrect(2, 3 + 4 * i, 4, 5 + 4 * i), rrect(6, 3.5 + 4 * i, 14, 4.5 + 4 * i)) for i in range(3)]),
    "eye": union(ring(poly([(1, 8), (5, 4), (11, 4), (15, 8), (11, 12), (5, 12)]),
                      poly([(2.8, 8), (5.8, 5.2), (10.2, 5.2), (13.2, 8), (10.2, 10.8), (5.8, 10.8)])), disc(8, 8, 2.3)),
    "plus": union(rrect(7, 2, 9, 14), rrect(2, 7, 14, 9)),
    "minus": rrect(2, 7, 14, 9),
    "mul": union(seg(3.5, 3.5, 12.5, 12.5, 2), seg(12.5, 3.5, 3.5, 12.5, 2)),
    "div": union(rrect(2, 7, 14, 9), disc(8, 4, 1.5), disc(8, 12, 1.5)),
    "close": union(seg(4, 4, 12, 12, 1.8), seg(12, 4, 4, 12, 1.8)),
    "maximize": union(ring(rrect(3, 3, 13, 13), rrect(4.2, 5.5, 11.8, 11.8))),
    "unmaximize": union(ring(rrect(2.5, 5.5, 10.5, 13.5), rrect(3.7, 7.5, 9.3, 12.3)),
                        ring(rrect(5.5, 2.5, 13.5, 10.5), rrect(6.7, 4.5, 12.3, 9.3))),
    "minimize": rrect(3, 11, 13, 13),
    # A bare question mark as tall as the icon: it stays a clear glyph when a
    # short caption button fits it into ten pixels.
    "help": union(path([(4.4, 5.2), (5, 2.9), (6.6, 1.7), (9.4, 1.7), (11, 2.9), (11.6, 5), (10.8, 6.8), (8.9, 8.2),
                        (8, 9.4), (8, 11)], 2.3), disc(8, 13.9, 1.5)),
    "collapse": union(poly([(3, 6), (13, 6), (8, 11)])),
    "load": union(folder(), poly([(8, 15), (5, 11.5), (11, 11.5)])),
    "save": disk(),
    "saveas": union(disk(), seg(9, 14, 15, 8, 1.8)),
    "deletefile": union(page(), seg(5.5, 6, 10, 11, 1.6), seg(10, 6, 5.5, 11, 1.6)),
    "directory": folder(),
    "directoryup": union(folder(), poly([(8, 6.5), (5, 10), (11, 10)]), rrect(7.2, 10, 8.8, 12.5)),
    "cancel": union(circle(8, 8, 6), seg(3.8, 12.2, 12.2, 3.8, 1.6)),
    "ok": path([(3, 8.5), (6.5, 12), (13, 4.5)], 2.2),
    "default": poly([(8, 1.5), (9.8, 6), (14.5, 6.2), (10.8, 9.2), (12.2, 14), (8, 11.3), (3.8, 14), (5.2, 9.2),
                     (1.5, 6.2), (6.2, 6)]),
    "enable": union(ring(rrect(2, 2, 14, 14, 1.5), rrect(3.3, 3.3, 12.7, 12.7, 0.5)),
                    path([(4.5, 8.3), (7, 10.8), (11.5, 5.3)], 1.8)),
    "pencil": union(poly([(3, 13), (4, 9.5), (11, 2.5), (13.5, 5), (6.5, 12)]), seg(2, 14, 3.5, 12.5, 1)),
    "selector": union(ring(rrect(1.5, 1.5, 10, 10), rrect(2.7, 2.7, 8.8, 8.8)), poly([(7, 7), (14.5, 10), (11, 11),
                                                                                       (10, 14.5)])),
    "eraser": union(poly([(2, 11), (8, 3), (14, 7.5), (9, 14), (5, 14)]), rrect(2, 14, 14, 15)),
    "arrow": poly([(3, 1.5), (3, 13.5), (6, 10.5), (8.5, 15), (10.5, 14), (8.2, 9.5), (12.5, 9.5)]),
    "clipboardcopy": union(ring(rrect(2, 3, 12, 15, 1), rrect(3.2, 4.2, 10.8, 13.8)), rrect(5, 1.5, 9, 4.5),
                           rrect(5, 7, 10, 8), rrect(5, 10, 10, 11)),
    "clipboardpaste": union(ring(rrect(2, 3, 12, 15, 1), rrect(3.2, 4.2, 10.8, 13.8)), rrect(5, 1.5, 9, 4.5),
                            page(8, 7, 15, 15.5)),
    "process": union(ring(disc(8, 8, 5.5), disc(8, 8, 2.2)),
                     *[rrect(8 + 6.5 * math.cos(k * math.pi / 4) - 1.2, 8 + 6.5 * math.sin(k * math.pi / 4) - 1.2,
                             8 + 6.5 * math.cos(k * math.pi / 4) + 1.2, 8 + 6.5 * math.sin(k * math.pi / 4) + 1.2)
                       for k in range(8)]),
    "play": poly([(4, 2.5), (13.5, 8), (4, 13.5)]),
    "pause": union(rrect(3.5, 2.5, 6.5, 13.5), rrect(9.5, 2.5, 12.5, 13.5)),
    "zoomin": union(magnifier(), rrect(4, 6, 9, 7), rrect(6, 4, 7, 9)),
    "zoomout": union(magnifier(), rrect(4, 6, 9, 7)),
    "zoomdefault": union(magnifier(), disc(6.5, 6.5, 1.2)),
    "bullet1": disc(8, 8, 3),
    "bullet2": circle(8, 8, 2.8, 1.4),
    "bullet3": rrect(5, 5, 11, 11),
    "checkboxoff": ring(rrect(2, 2, 14, 14, 1.5), rrect(3.3, 3.3, 12.7, 12.7, 0.5)),
    "checkboxon": union(ring(rrect(2, 2, 14, 14, 1.5), rrect(3.3, 3.3, 12.7, 12.7, 0.5)),
                        path([(4.5, 8.3), (7, 10.8), (11.5, 5.3)], 1.8)),
    "checkboxgrayed": union(ring(rrect(2, 2, 14, 14, 1.5), rrect(3.3, 3.3, 12.7, 12.7, 0.5)), rrect(5, 5, 11, 11)),
    "www": union(circle(8, 8, 6.3), seg(1.7, 8, 14.3, 8, 1), seg(8, 1.7, 8, 14.3, 1),
                 lambda x, y: abs(math.hypot((x - 8) * 2.2, y - 8) - 6.3) <= 0.7),
    "mail": union(ring(rrect(1.5, 3.5, 14.5, 12.5, 1), rrect(2.7, 4.7, 13.3, 11.3)),
                  path([(2, 4.5), (8, 9), (14, 4.5)], 1.3)),
    "phone": union(poly([(3, 2), (6, 2), (7, 5.5), (5.5, 7), (9, 10.5), (10.5, 9), (14, 10), (14, 13), (12, 14.5),
                         (6, 12), (1.5, 6), (1.5, 4)])),
}


def icon(name):
    return render(16, 16, [(ICON_SHAPES[name], INK)])


def message_picture(name):
    white = (255, 255, 255, 255)
    if name == "exclamation":
        return render(32, 32, [(poly([(16, 2), (31, 29), (1, 29)]), (230, 176, 30, 255)),
                               (rrect(14.5, 10, 17.5, 21, 1.5), (40, 40, 40, 255)),
                               (disc(16, 25, 1.8), (40, 40, 40, 255))])
    colour = {"yes": (48, 160, 72, 255), "no": (208, 56, 48, 255), "notice": (56, 112, 208, 255),
              "question": (56, 112, 208, 255)}[name]
    glyph = {"yes": path([(9, 16.5), (14, 21.5), (23, 11)], 3.2),
             "no": union(seg(10.5, 10.5, 21.5, 21.5, 3.2), seg(21.5, 10.5, 10.5, 21.5, 3.2)),
             "notice": union(disc(16, 9.5, 2), rrect(14.5, 13, 17.5, 24, 1)),
             "question": union(path([(11.5, 12), (13, 9), (16.5, 8), (20, 10), (20, 13), (16, 16), (16, 19.5)], 3),
                               disc(16, 24, 1.9))}[name]
    return render(32, 32, [(disc(16, 16, 15), colour), (glyph, white)])


def outlined(shape, grow):
    """The shape and a 1-pixel black outline around it (white inside)."""
    edge = lambda x, y: any(shape(x + dx, y + dy) for dx, dy in grow)
    return [(edge, (0, 0, 0, 255)), (shape, (255, 255, 255, 255))]


GROW = [(dx, dy) for dx in (-1.1, 0, 1.1) for dy in (-1.1, 0, 1.1)]
POINTER = [(1, 1), (1, 19), (5.5, 14.5), (9, 22), (12, 20.5), (8.5, 13.5), (14.5, 13.5)]


def cursor(name):
    """(image, hot spot x, hot spot y)."""
    if name == "arrow":
        return render(32, 32, outlined(poly(POINTER), GROW)), 1, 1
    if name == "wait":
        glass = union(poly([(8, 3), (24, 3), (16, 15.5)]), poly([(16, 16.5), (24, 29), (8, 29)]))
        return render(32, 32, outlined(glass, GROW) + [(poly([(12, 26), (20, 26), (16, 20)]), (120, 120, 120, 255))]), 16, 16
    if name == "cross":
        return render(32, 32, outlined(union(rrect(15, 4, 17, 28), rrect(4, 15, 28, 17)), GROW)), 16, 16
    if name == "ibeam":
        beam = union(rrect(15, 5, 17, 27), rrect(11, 4, 21, 6), rrect(11, 26, 21, 28))
        return render(32, 32, outlined(beam, GROW)), 16, 16
    if name == "link":
        return render(32, 32, outlined(union(poly(POINTER), circle(22, 23, 4.5, 2)), GROW)), 1, 1
    if name == "no":
        return render(32, 32, outlined(union(circle(16, 16, 10, 3.5), seg(9, 23, 23, 9, 3.5)), GROW)), 16, 16
    if name == "pen":
        return render(32, 32, outlined(poly([(2, 30), (4, 22), (22, 4), (28, 10), (10, 28)]), GROW)), 2, 29
    if name == "eraser":
        return render(32, 32, outlined(poly([(3, 22), (15, 8), (27, 16), (17, 29), (9, 29)]), GROW)), 4, 24
    if name == "selection":
        box = ring(rrect(12, 12, 30, 30), rrect(14, 14, 28, 28))
        return render(32, 32, outlined(union(poly(POINTER), box), GROW)), 1, 1
    if name in ("move", "size", "arrowud", "arrowlr"):
        vertical = union(rrect(15, 6, 17, 26), poly([(16, 1), (10.5, 7), (21.5, 7)]), poly([(16, 31), (10.5, 25), (21.5, 25)]))
        horizontal = union(rrect(6, 15, 26, 17), poly([(1, 16), (7, 10.5), (7, 21.5)]), poly([(31, 16), (25, 10.5), (25, 21.5)]))
        diagonal = union(seg(8, 8, 24, 24, 2.2), poly([(3, 3), (12, 4), (4, 12)]), poly([(29, 29), (20, 28), (28, 20)]))
        shape = {"move": union(vertical, horizontal), "size": diagonal, "arrowud": vertical, "arrowlr": horizontal}[name]
        return render(32, 32, outlined(shape, GROW)), 16, 16
    if name == "hollow":
        return render(32, 32, outlined(union(circle(16, 16, 8, 2), rrect(15, 2, 17, 8), rrect(15, 24, 17, 30),
                                             rrect(2, 15, 8, 17), rrect(24, 15, 30, 17)), GROW)), 16, 16
    raise SystemExit("no cursor " + name)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    definition, face, outdir = sys.argv[1:]
    os.makedirs(outdir, exist_ok=True)
    tree = ET.parse(definition)
    root = tree.getroot()
    for old in root.findall("resources"):
        root.remove(old)
    entries = []  # (id, file, extra attributes)

    def write(name, data):
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)

    ids = []
    for element in root.iter():
        if element.tag == "image" and "id" in element.attrib:
            ids.append(element.attrib["id"])
        if element.tag == "controlcheckbox":
            ids += [element.attrib[k].strip() for k in ("iconon", "iconoff", "icongrayed")]
    for texture_id in sorted(set(ids)):
        kind, _, state = texture_id.partition(".")
        write(texture_id + ".tga", tga(texture(kind, state)))
        entries.append((texture_id, texture_id + ".tga", {}))
    for name in ICONS:
        write("icon" + name + ".tga", tga(icon(name)))
        entries.append(("icon" + name, "icon" + name + ".tga", {}))
    for name in BITMAPS:
        write("bitmap" + name + ".tga", tga(message_picture(name)))
        entries.append(("bitmap" + name, "bitmap" + name + ".tga", {}))
    for name in CURSORS:
        image, hot_x, hot_y = cursor(name)
        write("cursor" + name + ".tga", tga(image))
        entries.append(("cursor" + name, "cursor" + name + ".tga", {"hotx": str(hot_x), "hoty": str(hot_y)}))
    shutil.copyfile(face, os.path.join(outdir, "face.ttf"))
    entries.append(("face", "face.ttf", {}))

    resources = ET.SubElement(root, "resources")
    resources.text = "\n    "
    for i, (resource_id, file, extra) in enumerate(entries):
        element = ET.SubElement(resources, "resource", {"id": resource_id, "file": file, **extra})
        element.tail = "\n  " if i == len(entries) - 1 else "\n    "
    resources.tail = "\n"
    tree.write(os.path.join(outdir, "ekstyle.index.xml"), encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    main()
