#!/usr/bin/env python3
"""Draws the program's artwork: the picture of server racks (servers.png, 407 x 351), the logo (logo.png,
1024 x 453) and the application icon (BrevantDataSnap.ico: 128, 72, 64 and 48 pixels, 32 bits with alpha).

Everything is drawn here from geometric shapes with anti-aliased edges; standard library only. The results are
committed beside this script; run it again after changing the drawing:

    python3 src/hosts/windows/art/generate_art.py
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The palette of the program's light style.
SLATE_DARK = (0x1E, 0x29, 0x31)
SLATE = (0x2F, 0x3E, 0x48)
SLATE_LIGHT = (0x4A, 0x5C, 0x69)
EMERALD = (0x1F, 0x9E, 0x7A)
EMERALD_LIGHT = (0x4F, 0xD1, 0xA5)
EMERALD_DARK = (0x11, 0x6B, 0x52)
WHITE = (0xFF, 0xFF, 0xFF)


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Canvas:
    """Premultiplied RGBA in floats (0..255 for colour, 0..1 for alpha)."""

    def __init__(self, width, height):
        self.w, self.h = width, height
        self.px = [0.0] * (width * height * 4)

    def blend(self, x, y, colour, alpha):
        if alpha <= 0:
            return
        i = (y * self.w + x) * 4
        p = self.px
        keep = 1.0 - alpha
        p[i] = colour[0] * alpha + p[i] * keep
        p[i + 1] = colour[1] * alpha + p[i + 1] * keep
        p[i + 2] = colour[2] * alpha + p[i + 2] * keep
        p[i + 3] = alpha + p[i + 3] * keep

    def fill(self, sdf, paint, box, opacity=1.0, soft=1.0):
        """Fills where the signed distance is negative; `soft` widens the edge (shadows)."""
        x0, y0, x1, y1 = box
        x0, y0 = max(0, int(math.floor(x0))), max(0, int(math.floor(y0)))
        x1, y1 = min(self.w, int(math.ceil(x1)) + 1), min(self.h, int(math.ceil(y1)) + 1)
        for y in range(y0, y1):
            py = y + 0.5
            for x in range(x0, x1):
                px = x + 0.5
                d = sdf(px, py)
                cover = clamp(0.5 - d / soft)
                if cover > 0:
                    colour = paint(px, py) if callable(paint) else paint
                    self.blend(x, y, colour, cover * opacity)

    def polygon(self, points, paint, opacity=1.0):
        """Fills a polygon with 4 x 4 samples per pixel."""
        xs = [p[0] for p in points]
        ys = [p[1] for p in points]
        x0, y0 = max(0, int(min(xs))), max(0, int(min(ys)))
        x1, y1 = min(self.w, int(max(xs)) + 1), min(self.h, int(max(ys)) + 1)
        n = len(points)
        for y in range(y0, y1):
            for x in range(x0, x1):
                inside = 0
                for sy in range(4):
                    for sx in range(4):
                        qx, qy = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
                        hit = False
                        j = n - 1
                        for k in range(n):
                            xi, yi = points[k]
                            xj, yj = points[j]
                            if (yi > qy) != (yj > qy) and qx < (xj - xi) * (qy - yi) / (yj - yi) + xi:
                                hit = not hit
                            j = k
                        inside += hit
                if inside:
                    colour = paint(x + 0.5, y + 0.5) if callable(paint) else paint
                    self.blend(x, y, colour, inside / 16.0 * opacity)

    def rgba_rows(self):
        """Straight (not premultiplied) 8-bit RGBA rows, top to bottom."""
        rows = []
        for y in range(self.h):
            row = bytearray()
            for x in range(self.w):
                i = (y * self.w + x) * 4
                a = self.px[i + 3]
                if a <= 0.0:
                    row += b"\0\0\0\0"
                    continue
                row += bytes(int(clamp(self.px[i + k] / a, 0, 255) + 0.5) for k in range(3))
                row.append(int(clamp(a) * 255 + 0.5))
            rows.append(bytes(row))
        return rows


# --- Signed distances -------------------------------------------------------------------------------------


def rounded_box(cx, cy, hw, hh, r):
    def sdf(x, y):
        qx, qy = abs(x - cx) - hw + r, abs(y - cy) - hh + r
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return sdf, (cx - hw - 1, cy - hh - 1, cx + hw + 1, cy + hh + 1)


def rect(x, y, w, h, r=0.0):
    return rounded_box(x + w / 2, y + h / 2, w / 2, h / 2, r)


def circle(cx, cy, r):
    return (lambda x, y: math.hypot(x - cx, y - cy) - r), (cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1)


def ellipse(cx, cy, rx, ry):
    def sdf(x, y):
        k = math.hypot((x - cx) / rx, (y - cy) / ry)
        return (k - 1.0) * min(rx, ry)

    return sdf, (cx - rx - 1, cy - ry - 1, cx + rx + 1, cy + ry + 1)


def segment_distance(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else clamp(((x - ax) * dx + (y - ay) * dy) / length2)
    return math.hypot(x - ax - t * dx, y - ay - t * dy)


def strokes(segments, width):
    """The union of round-capped strokes."""
    r = width / 2
    xs = [c for s in segments for c in (s[0], s[2])]
    ys = [c for s in segments for c in (s[1], s[3])]

    def sdf(x, y):
        return min(segment_distance(x, y, *s) for s in segments) - r

    return sdf, (min(xs) - r - 1, min(ys) - r - 1, max(xs) + r + 1, max(ys) + r + 1)


def vertical(top, bottom, c_top, c_bottom):
    def paint(x, y):
        return mix(c_top, c_bottom, clamp((y - top) / max(1.0, bottom - top)))

    return paint


# --- The picture of server racks ----------------------------------------------------------------------------


def draw_rack(c, x, y, w, h, depth, units, seed):
    """One rack cabinet seen from the front, its right side receding."""
    # Side face.
    side = [(x + w, y + 6), (x + w + depth, y - depth * 0.55 + 6), (x + w + depth, y + h - depth * 0.55 - 4),
            (x + w, y + h - 4)]
    c.polygon(side, vertical(y, y + h, (0x3A, 0x47, 0x52), (0x20, 0x29, 0x30)))
    top = [(x + 4, y), (x + w, y), (x + w + depth, y - depth * 0.55), (x + depth + 4, y - depth * 0.55)]
    c.polygon(top, (0x5E, 0x70, 0x7C))
    # Front frame.
    sdf, box = rect(x, y, w, h, 5)
    c.fill(sdf, vertical(y, y + h, (0x33, 0x41, 0x4B), (0x1B, 0x24, 0x2B)), box)
    sdf, box = rect(x + 6, y + 6, w - 12, h - 12, 3)
    c.fill(sdf, (0x15, 0x1C, 0x21), box)
    # Emerald status strip at the top.
    sdf, box = rect(x + 10, y + 10, w - 20, 5, 2.5)
    c.fill(sdf, lambda px, py: mix(EMERALD_DARK, EMERALD_LIGHT, clamp((px - x) / w)), box)
    # The units.
    unit_y = y + 22
    state = seed
    for height in units:
        sdf, box = rect(x + 10, unit_y, w - 20, height - 3, 2)
        c.fill(sdf, vertical(unit_y, unit_y + height, (0x4C, 0x5D, 0x69), (0x33, 0x40, 0x49)), box)
        # Vent slots.
        for k in range(6):
            vx = x + 22 + k * 7
            sdf, box = rect(vx, unit_y + 4, 3, height - 11, 1.5)
            c.fill(sdf, (0x22, 0x2C, 0x33), box)
        # Drive bays.
        bay_x = x + 70
        while bay_x + 14 < x + w - 34:
            sdf, box = rect(bay_x, unit_y + 4, 12, height - 11, 1.5)
            c.fill(sdf, (0x2A, 0x35, 0x3D), box)
            bay_x += 15
        # Lights.
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        colours = [(0x37, 0xE0, 0x8A), (0x3A, 0xA8, 0xFF), (0x37, 0xE0, 0x8A), (0xFF, 0xB0, 0x3A)]
        for k in range(2):
            colour = colours[(state >> (k * 3)) % len(colours)]
            lx, ly = x + w - 24 + k * 9, unit_y + height / 2 - 1.5
            sdf, box = circle(lx, ly, 5)
            c.fill(sdf, colour, box, opacity=0.25, soft=3)
            sdf, box = circle(lx, ly, 2.3)
            c.fill(sdf, colour, box)
        unit_y += height
    # Feet.
    for fx in (x + 8, x + w - 24):
        sdf, box = rect(fx, y + h - 2, 16, 6, 2)
        c.fill(sdf, (0x12, 0x18, 0x1C), box)


def servers_picture():
    c = Canvas(407, 351)
    # Floor shadow.
    sdf, box = ellipse(200, 300, 190, 14)
    c.fill(sdf, (0x10, 0x18, 0x1D), box, opacity=0.3, soft=10)
    draw_rack(c, 28, 72, 104, 226, 26, [26, 26, 40, 26, 26, 40, 26], 7)
    draw_rack(c, 150, 12, 124, 290, 30, [28, 28, 44, 28, 28, 28, 44, 28], 3)
    draw_rack(c, 292, 94, 84, 206, 22, [26, 40, 26, 26, 40, 26], 11)
    return c


# --- The logo ---------------------------------------------------------------------------------------------


def arc(cx, cy, rx, ry, a0, a1, n=12):
    pts = [(cx + rx * math.cos(a0 + (a1 - a0) * i / n), cy + ry * math.sin(a0 + (a1 - a0) * i / n))
           for i in range(n + 1)]
    return [(pts[i][0], pts[i][1], pts[i + 1][0], pts[i + 1][1]) for i in range(n)]


def glyph(letter):
    """Strokes of a capital letter in a box 0.62 wide and 1 high (y down)."""
    half = math.pi / 2
    if letter == "B":
        return ([(0, 0, 0, 1), (0, 0, 0.3, 0), (0, 0.48, 0.34, 0.48), (0, 1, 0.34, 1)]
                + arc(0.3, 0.24, 0.24, 0.24, -half, half) + arc(0.34, 0.74, 0.26, 0.26, -half, half))
    if letter == "R":
        return ([(0, 0, 0, 1), (0, 0, 0.32, 0), (0, 0.52, 0.32, 0.52), (0.28, 0.52, 0.58, 1)]
                + arc(0.32, 0.26, 0.26, 0.26, -half, half))
    if letter == "E":
        return [(0, 0, 0, 1), (0, 0, 0.56, 0), (0, 0.5, 0.46, 0.5), (0, 1, 0.56, 1)]
    if letter == "V":
        return [(0, 0, 0.31, 1), (0.31, 1, 0.62, 0)]
    if letter == "A":
        return [(0, 1, 0.31, 0), (0.31, 0, 0.62, 1), (0.12, 0.64, 0.5, 0.64)]
    if letter == "N":
        return [(0, 1, 0, 0), (0, 0, 0.58, 1), (0.58, 1, 0.58, 0)]
    if letter == "T":
        return [(0, 0, 0.62, 0), (0.31, 0, 0.31, 1)]
    if letter == "D":
        return [(0, 0, 0, 1), (0, 0, 0.22, 0), (0, 1, 0.22, 1)] + arc(0.22, 0.5, 0.36, 0.5, -half, half, 16)
    if letter == "S":
        return (arc(0.3, 0.25, 0.27, 0.25, -math.pi / 6, -1.5 * math.pi, 14) + [(0.3, 0.5, 0.32, 0.5)]
                + arc(0.32, 0.75, 0.28, 0.25, -half, 5 * math.pi / 6, 14))
    if letter == "P":
        return [(0, 0, 0, 1), (0, 0, 0.32, 0), (0, 0.54, 0.32, 0.54)] + arc(0.32, 0.27, 0.27, 0.27, -half, half)
    raise ValueError(letter)


def draw_text(c, text, x, y, height, width, colour, spacing=0.3):
    for letter in text:
        segs = [(x + a * height, y + b * height, x + cc * height, y + d * height) for a, b, cc, d in glyph(letter)]
        sdf, box = strokes(segs, width)
        c.fill(sdf, colour, box)
        x += (0.62 + spacing) * height


def draw_emblem(c, cx, cy, size):
    """A stack of three database discs with a bolt: the server 'snapping' data across."""
    rx, ry = 0.36 * size, 0.11 * size
    disc_h = 0.2 * size
    top = cy - 0.36 * size
    for k in range(3):
        y = top + k * (disc_h + 0.045 * size)
        body_top, body_bottom = y, y + disc_h
        sdf_side, box = rect(cx - rx, body_top, 2 * rx, disc_h)
        sdf_bottom, box_b = ellipse(cx, body_bottom, rx, ry)

        def body(px, py, sdf_side=sdf_side, sdf_bottom=sdf_bottom):
            return min(sdf_side(px, py), sdf_bottom(px, py))

        shade = vertical(body_top, body_bottom + ry, EMERALD, EMERALD_DARK)

        def lit(px, py, shade=shade):
            # Rounder look: lighter towards the middle.
            t = 1 - abs(px - cx) / rx
            return mix(shade(px, py), EMERALD_LIGHT, clamp(t * 0.35))

        c.fill(body, lit, (box[0], box[1], box_b[2], box_b[3]))
        sdf, box = ellipse(cx, body_top, rx, ry)
        c.fill(sdf, vertical(body_top - ry, body_top + ry, (0x8A, 0xEB, 0xC8), EMERALD_LIGHT), box)
    # The bolt.
    s = size
    bolt = [(cx + 0.10 * s, cy - 0.50 * s), (cx - 0.20 * s, cy + 0.06 * s), (cx - 0.01 * s, cy + 0.06 * s),
            (cx - 0.12 * s, cy + 0.52 * s), (cx + 0.22 * s, cy - 0.08 * s), (cx + 0.03 * s, cy - 0.08 * s)]
    shadow = [(x + 0.02 * s, y + 0.02 * s) for x, y in bolt]
    c.polygon(shadow, SLATE_DARK, opacity=0.45)
    c.polygon(bolt, vertical(cy - 0.5 * s, cy + 0.5 * s, WHITE, (0xE8, 0xF6, 0xF0)))


def logo():
    c = Canvas(1024, 453)
    sdf, box = rect(12, 40, 1000, 373, 46)
    c.fill(sdf, vertical(40, 413, (0xF4, 0xF7, 0xF8), (0xDD, 0xE5, 0xE9)), box)
    sdf, box = rect(12, 40, 1000, 373, 46)
    ring = lambda x, y: abs(sdf(x, y) + 3) - 3  # noqa: E731
    c.fill(ring, EMERALD, box)
    draw_emblem(c, 230, 226, 300)
    draw_text(c, "BREVANT", 418, 128, 90, 19, SLATE)
    draw_text(c, "DATASNAP", 420, 270, 56, 11, EMERALD_DARK, spacing=0.5)
    return c


def icon(size):
    c = Canvas(size, size)
    sdf, box = rect(0.04 * size, 0.04 * size, 0.92 * size, 0.92 * size, 0.2 * size)
    c.fill(sdf, vertical(0, size, (0x39, 0x4B, 0x57), SLATE_DARK), box)
    draw_emblem(c, size / 2, size / 2 + 0.02 * size, 0.78 * size)
    return c


# --- Files ------------------------------------------------------------------------------------------------


def write_png(path, canvas):
    raw = b"".join(b"\0" + row for row in canvas.rgba_rows())

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", canvas.w, canvas.h, 8, 6, 0, 0, 0))
           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
    with open(path, "wb") as f:
        f.write(png)


def write_ico(path, canvases):
    images = []
    for canvas in canvases:
        rows = canvas.rgba_rows()
        pixels = b"".join(bytes(row[i + k] for i in range(0, len(row), 4) for k in (2, 1, 0, 3))
                          for row in reversed(rows))
        mask_row = ((canvas.w + 31) // 32) * 4
        header = struct.pack("<IiiHHIIiiII", 40, canvas.w, canvas.h * 2, 1, 32, 0,
                             len(pixels) + mask_row * canvas.h, 0, 0, 0, 0)
        images.append((canvas.w, header + pixels + b"\0" * (mask_row * canvas.h)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, "wb") as f:
        f.write(out + b"".join(data for _, data in images))


def main():
    write_png(os.path.join(HERE, "servers.png"), servers_picture())
    write_png(os.path.join(HERE, "logo.png"), logo())
    write_ico(os.path.join(HERE, "BrevantDataSnap.ico"), [icon(s) for s in (128, 72, 64, 48)])


if __name__ == "__main__":
    main()
