#!/usr/bin/env python3
"""Draws the viewer's pictures and writes them as XPM sources beside this script.

The XPM files are committed; run this script again only to change a picture.
Every picture keeps a fixed size and palette: the tool icons, the cut markers,
the window icon and the welcome picture.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))


class Picture:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def get(self, x, y):
        return self.px[y][x]

    def rows(self, lines, x0=0, y0=0, transparent=' '):
        """Copies a block of text rows; `transparent` leaves the pixel as it is."""
        for j, line in enumerate(lines):
            for i, c in enumerate(line):
                if c != transparent:
                    self.set(x0 + i, y0 + j, c)


def write_xpm(name, pic, palette):
    """palette: list of (char, colour) in the order they are declared."""
    used = {c for row in pic.px for c in row}
    declared = {c for c, _ in palette}
    assert used <= declared, (name, used - declared)
    out = ['/* XPM */', 'static const char* const %s[] = {' % name,
           '"%d %d %d 1",' % (pic.w, pic.h, len(palette))]
    out += ['"%s c %s",' % (c, col) for c, col in palette]
    out += ['"%s"%s' % (''.join(row), ',' if j + 1 < pic.h else '')
            for j, row in enumerate(pic.px)]
    out.append('};')
    with open(os.path.join(HERE, name + '.xpm'), 'w') as f:
        f.write('\n'.join(out) + '\n')


# ---------------------------------------------------------------- cut markers
MARKER_PALETTE = [('.', '#0000ff'), ('#', 'None')]


def markers():
    down = Picture(11, 6, '#')
    for r, n in enumerate((11, 9, 7, 5, 3, 1)):
        for i in range(n):
            down.set(5 - n // 2 + i, r, '.')
    up = Picture(11, 6, '#')
    for r in range(6):
        up.px[r] = list(down.px[5 - r])
    right = Picture(6, 11, '#')
    left = Picture(6, 11, '#')
    for y in range(11):
        for x in range(6):
            right.set(x, y, down.get(y, x))
            left.set(x, y, down.get(y, 5 - x))
    write_xpm('arrowTB', down, MARKER_PALETTE)
    write_xpm('arrowBT', up, MARKER_PALETTE)
    write_xpm('arrowLR', right, MARKER_PALETTE)
    write_xpm('arrowRL', left, MARKER_PALETTE)


# ------------------------------------------------------------ file tool icons
FILE_PALETTE = [(' ', 'None'), ('.', '#000000'), ('X', '#ffff00'),
                ('o', '#ffffff'), ('O', '#bfbf00')]

OPEN_FOLDER = [
    "          ...   ",
    "         .   . .",
    "              ..",
    " ...         ...",
    ".OOO.           ",
    ".OOOO.......    ",
    ".OOOOOOOOOO.    ",
    ".OOOOOOOOOO.    ",
    ".OOO............",
    ".OO.XoXoXoXoXo. ",
    ".O.XoXoXoXoXo.  ",
    ".O.oXoXoXoXoX.  ",
    "..XoXoXoXoXo.   ",
    "..oXoXoXoXoX.   ",
    "............    ",
]

LETTERS = {
    'X': ["..     ..",
          "..     ..",
          " ..   .. ",
          "  .. ..  ",
          "   ...   ",
          "   ...   ",
          "  .. ..  ",
          " ..   .. ",
          "..     ..",
          "..     .."],
    'Y': ["..     ..",
          "..     ..",
          " ..   .. ",
          "  .. ..  ",
          "   ...   ",
          "    .    ",
          "    .    ",
          "    .    ",
          "   ...   ",
          "   ...   "],
    'Z': [".........",
          ".........",
          "      .. ",
          "     ..  ",
          "    ..   ",
          "   ..    ",
          "  ..     ",
          " ..      ",
          ".........",
          "........."],
}

DOWN_ARROW = [
    "  OO  ",
    "  OO  ",
    "  OO  ",
    "  OO  ",
    "  OO  ",
    "OOOOOO",
    " OOOO ",
    "  OO  ",
]


def file_icons():
    p = Picture(16, 15, ' ')
    p.rows(OPEN_FOLDER)
    write_xpm('open_xpm', p, FILE_PALETTE)
    for letter, rows in LETTERS.items():
        p = Picture(16, 15, ' ')
        p.rows(rows, 0, 3)
        p.rows(DOWN_ARROW, 10, 4)
        write_xpm('save%s_xpm' % letter.lower(), p, FILE_PALETTE)


# ------------------------------------------------------- anti-aliased drawing
class Coverage:
    """A grey picture drawn by supersampling: each pixel keeps its ink coverage."""
    SS = 8

    def __init__(self, w, h):
        self.w, self.h = w, h
        self.ink = [[0.0] * w for _ in range(h)]

    def paint(self, inside):
        """Adds the part of each pixel for which inside(x, y) holds."""
        n = self.SS
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(n):
                    for sx in range(n):
                        if inside(x + (sx + 0.5) / n, y + (sy + 0.5) / n):
                            hits += 1
                self.ink[y][x] = max(self.ink[y][x], hits / (n * n))


def ring_band(cx, cy, rx, ry, width, start, end):
    """Inside test of an elliptic band between the angles start and end (radians)."""
    def inside(x, y):
        dx, dy = (x - cx) / rx, (y - cy) / ry
        r = math.hypot(dx, dy)
        if r == 0:
            return False
        mean = (rx + ry) / 2
        if abs(r - 1) * mean > width / 2:
            return False
        a = math.atan2(dy, dx) % (2 * math.pi)
        s, e = start % (2 * math.pi), end % (2 * math.pi)
        return s <= a <= e if s <= e else (a >= s or a <= e)
    return inside


def triangle(p0, p1, p2):
    def side(a, b, x, y):
        return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0])

    def inside(x, y):
        d0, d1, d2 = side(p0, p1, x, y), side(p1, p2, x, y), side(p2, p0, x, y)
        return (d0 >= 0 and d1 >= 0 and d2 >= 0) or (d0 <= 0 and d1 <= 0 and d2 <= 0)
    return inside


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


GREY_CHARS = 'abcdefghijklmnopqrstuvwxyz0123456789'
BACKGROUND_GREY = 0xd4


def write_grey_icon(name, cov, levels, transparent_corners):
    """Quantises ink coverage to `levels` greys from black to the light-grey ground."""
    greys = [round(k * BACKGROUND_GREY / (levels - 1)) for k in range(levels)]
    palette = [(GREY_CHARS[k], '#%02x%02x%02x' % (g, g, g)) for k, g in enumerate(greys)]
    pic = Picture(cov.w, cov.h, GREY_CHARS[levels - 1])
    for y in range(cov.h):
        for x in range(cov.w):
            level = round((1 - cov.ink[y][x]) * (levels - 1))
            pic.set(x, y, GREY_CHARS[level])
    if transparent_corners:
        palette = [(' ', 'None')] + palette
        for x, y in ((0, 0), (1, 0), (0, 1), (cov.w - 1, 0), (cov.w - 2, 0), (cov.w - 1, 1),
                     (0, cov.h - 1), (1, cov.h - 1), (0, cov.h - 2),
                     (cov.w - 1, cov.h - 1), (cov.w - 2, cov.h - 1), (cov.w - 1, cov.h - 2)):
            pic.set(x, y, ' ')
    write_xpm(name, pic, palette)


def rotation_icons():
    # About x: an upright ellipse around a horizontal axis, arrowhead up on the left.
    c = Coverage(16, 16)
    c.paint(box(0.5, 7.5, 15.5, 8.5))
    c.paint(ring_band(8, 8, 3.2, 6.2, 1.6, math.radians(200), math.radians(160)))
    c.paint(triangle((4.8, 3.2), (2.0, 8.2), (7.4, 8.2)))
    write_grey_icon('rotx_xpm', c, 27, False)
    # About y: a flat ellipse around the vertical axis, arrowhead down at the front.
    c = Coverage(16, 16)
    c.paint(box(7.5, 0.5, 8.5, 15.5))
    c.paint(ring_band(8, 8, 6.2, 3.2, 1.6, math.radians(110), math.radians(70)))
    c.paint(triangle((3.2, 11.2), (8.2, 8.4), (8.2, 14.0)))
    write_grey_icon('roty_xpm', c, 27, True)
    # About z: a circle in the picture plane, arrowhead at the top.
    c = Coverage(16, 16)
    c.paint(lambda x, y: math.hypot(x - 8, y - 8) <= 1.2)
    c.paint(ring_band(8, 8.5, 5.6, 5.6, 1.6, math.radians(290), math.radians(250)))
    c.paint(triangle((11.2, 2.9), (6.0, 0.4), (6.0, 5.4)))
    write_grey_icon('rotz_xpm', c, 17, True)


# ------------------------------------------------------------ help and table
QUESTION = [
    "    bbbbb    ",
    "   bbbbbbb   ",
    "  bbb   bbb  ",
    "  bbb   bbb  ",
    "        bbb  ",
    "       bbb   ",
    "      bbb    ",
    "     bbb     ",
    "     bbb     ",
    "             ",
    "     bbb     ",
    "     bbb     ",
]


def help_icon():
    p = Picture(16, 15, ' ')
    p.rows(QUESTION, 2, 1)
    blue = {(x, y) for y in range(p.h) for x in range(p.w) if p.get(x, y) == 'b'}
    for x, y in blue:
        if (x + 1, y + 1) not in blue or (x + 1, y) not in blue:
            p.set(x, y, 'n')
    for y in range(p.h):
        for x in range(p.w):
            if (x, y) in blue:
                continue
            if any((x + dx, y + dy) in blue for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                p.set(x, y, '.')
    write_xpm('help_xpm', p, [(' ', 'None'), ('.', '#000000'), ('b', '#0000ff'),
                              ('n', '#000080')])


def line(pic, x0, y0, x1, y1, c):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        pic.set(x0, y0, c)
        if (x0, y0) == (x1, y1):
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def polyline(pic, points, c):
    for a, b in zip(points, points[1:]):
        line(pic, a[0], a[1], b[0], b[1], c)


def ltable_icon():
    p = Picture(16, 15, ' ')
    for y in range(1, 14):
        for x in range(1, 15):
            p.set(x, y, 'o')
    polyline(p, [(1, 13), (5, 10), (9, 4), (14, 1)], 'r')
    polyline(p, [(1, 3), (6, 6), (10, 11), (14, 13)], 'g')
    polyline(p, [(1, 9), (4, 5), (8, 8), (11, 6), (14, 8)], 'b')
    write_xpm('ltable_xpm', p, [(' ', 'None'), ('r', '#ff0000'), ('g', '#008000'),
                                ('o', '#ffffff'), ('b', '#0000ff')])


# ------------------------------------------------------------------- the cube
def draw_cube(pic, x0, y0, side, depth, cells, edge, grid, face, edge_width):
    """Oblique view of a cube: front face at (x0, y0) with the given side, the
    receding edges going up and right by `depth` pixels; every face divided into
    cells x cells squares by `grid` lines, the cube's visible edges in `edge`."""
    half = edge_width / 2.0

    def classify(u, v, su, sv, tu=0.5, tv=0.5):
        # u, v in face units 0..1; su, sv: pixels per face unit along u and v.
        # distances in pixels, measured along x for u and along y for v; a
        # receding line needs a wider band (tu, tv) to stay connected, and lines
        # on pixel boundaries cover the two pixels beside them
        du = abs(u * cells - round(u * cells)) / cells * su
        dv = abs(v * cells - round(v * cells)) / cells * sv
        if min(u, 1 - u) * su <= half or min(v, 1 - v) * sv <= half:
            return edge
        if du <= tu + 1e-6 or dv <= tv + 1e-6:
            return grid
        return face

    for y in range(pic.h):
        for x in range(pic.w):
            px, py = x + 0.5, y + 0.5
            # front face: u along x, v down
            u, v = (px - x0) / side, (py - y0) / side
            if 0 <= u <= 1 and 0 <= v <= 1:
                pic.set(x, y, classify(u, v, side, side))
                continue
            # top face: corner (x0, y0), sides (side, 0) and (depth, -depth)
            v = (y0 - py) / depth
            u = (px - x0 - v * depth) / side
            if 0 <= u <= 1 and 0 <= v <= 1:
                pic.set(x, y, classify(u, v, side, depth, tu=SLANT))
                continue
            # right face: corner (x0 + side, y0), sides (depth, -depth) and (0, side)
            u = (px - x0 - side) / depth
            v = (py - y0 + u * depth) / side
            if 0 <= u <= 1 and 0 <= v <= 1:
                pic.set(x, y, classify(u, v, depth, side, tv=SLANT))


# half the width, along one axis, of a one-pixel line at 45 degrees
SLANT = 0.5 * math.sqrt(2)


# Bold title letters, 5 x 9 cells (rows 7 and 8 hold descenders).
FONT = {
    'g': [".....", ".....", ".####", "#...#", "#...#", "#...#", ".####", "....#", "####."],
    'v': [".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....", "....."],
    'x': [".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", ".....", "....."],
    ' ': [".....", ".....", ".....", ".....", ".....", ".....", ".....", ".....", "....."],
    'V': ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#..", ".....", "....."],
    'i': ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###.", ".....", "....."],
    'e': [".....", ".....", ".###.", "#...#", "#####", "#....", ".###.", ".....", "....."],
    'w': [".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#.", ".....", "....."],
    'r': [".....", ".....", "#.##.", "##..#", "#....", "#....", "#....", ".....", "....."],
}


def draw_title(pic, text, y0, scale, c):
    advance = 6 * scale
    width = len(text) * advance - scale
    x0 = (pic.w - width) // 2
    for n, ch in enumerate(text):
        for r, row in enumerate(FONT[ch]):
            for k, cell in enumerate(row):
                if cell != '#':
                    continue
                # one pixel wider than the cell on the right makes the strokes bold
                for yy in range(scale):
                    for xx in range(scale + 1):
                        pic.set(x0 + n * advance + k * scale + xx, y0 + r * scale + yy, c)


def welcome():
    p = Picture(281, 289, 'w')
    draw_cube(p, 33, 66, 160, 56, 4, 'r', '.', 'y', 5)
    draw_title(p, 'gvx Viewer', 240, 4, '.')
    write_xpm('gvxView_xpm', p, [('.', '#000000'), ('r', '#ff0000'), ('w', '#ffffff'),
                                 ('y', '#ffff00')])


def window_icon():
    p = Picture(32, 32, ' ')
    draw_cube(p, 2, 10, 20, 8, 2, 'r', '.', 'y', 2)
    write_xpm('gvx_xpm', p, [(' ', 'None'), ('.', '#000000'), ('r', '#ff0000'),
                             ('y', '#ffff00')])


if __name__ == '__main__':
    markers()
    file_icons()
    rotation_icons()
    help_icon()
    ltable_icon()
    welcome()
    window_icon()
