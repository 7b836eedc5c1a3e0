#!/usr/bin/env python3
"""Draws the images that the page plug-ins' pages refer to (../Admin/<name>.gif).

Run from anywhere: writes the GIF files beside this script. Standard library only.
The pictures are plain: flat colours, simple shapes and a small block font.
"""
import os
import struct

# A 5x7 block font: each glyph is seven rows of five cells, '#' for ink.
FONT = {
    'A': [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'B': ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    'C': [".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."],
    'D': ["####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."],
    'E': ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    'F': ["#####", "#....", "#....", "####.", "#....", "#....", "#...."],
    'G': [".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"],
    'H': ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    'I': [".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."],
    'L': ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    'M': ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    'N': ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    'O': [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'P': ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    'R': ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    'S': [".####", "#....", "#....", ".###.", "....#", "....#", "####."],
    'T': ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    'U': ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    'V': ["#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."],
    'W': ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    '0': [".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."],
    '5': ["#####", "#....", "####.", "....#", "....#", "#...#", ".###."],
    '.': [".....", ".....", ".....", ".....", ".....", ".##..", ".##.."],
    ' ': [".....", ".....", ".....", ".....", ".....", ".....", "....."],
}

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
NAVY = (0, 32, 96)
ORANGE = (255, 204, 102)
PALE = (255, 255, 204)
CREAM = (255, 255, 221)
GREY = (96, 96, 96)
STEEL = (51, 85, 136)


class Picture:
    def __init__(self, width, height, background):
        self.width, self.height = width, height
        self.pixels = [[background] * width for _ in range(height)]

    def rect(self, x0, y0, x1, y1, colour):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                self.pixels[y][x] = colour

    def text(self, x, y, words, colour, scale=1):
        for ch in words.upper():
            for row, line in enumerate(FONT[ch]):
                for col, cell in enumerate(line):
                    if cell == '#':
                        self.rect(x + col * scale, y + row * scale,
                                  x + (col + 1) * scale, y + (row + 1) * scale, colour)
            x += 6 * scale

    def centred_text(self, words, colour, scale=1):
        w = len(words) * 6 * scale - scale
        self.text((self.width - w) // 2, (self.height - 7 * scale) // 2, words, colour, scale)

    def gif(self):
        """The picture as a GIF89a file: 256-entry palette, uncompressed LZW codes."""
        palette = []
        index = {}
        for row in self.pixels:
            for p in row:
                if p not in index:
                    index[p] = len(palette)
                    palette.append(p)
        assert len(palette) <= 256
        colour_table = b''.join(bytes(p) for p in palette) + b'\0' * 3 * (256 - len(palette))
        out = b'GIF89a' + struct.pack('<HHBBB', self.width, self.height, 0xF7, 0, 0)
        out += colour_table
        out += b',' + struct.pack('<HHHHB', 0, 0, self.width, self.height, 0)
        out += bytes([8]) + sub_blocks(lzw_uncompressed(
            [index[p] for row in self.pixels for p in row], 8))
        return out + b';'


def lzw_uncompressed(indices, min_size):
    """Every pixel as its own code. A clear code before the decoder's table would need wider
    codes keeps the code width at min_size + 1 bits throughout."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    width = min_size + 1
    run = (1 << min_size) - 2
    codes = []
    for i in range(0, len(indices), run):
        codes.append(clear)
        codes.extend(indices[i:i + run])
    codes.append(end)
    acc = bits = 0
    data = bytearray()
    for c in codes:
        acc |= c << bits
        bits += width
        while bits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        data.append(acc & 0xFF)
    return bytes(data)


def sub_blocks(data):
    out = b''
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out += bytes([len(chunk)]) + chunk
    return out + b'\0'


def button(words):
    p = Picture(134, 30, STEEL)
    p.rect(0, 0, 134, 2, NAVY)
    p.rect(0, 28, 134, 30, NAVY)
    p.rect(0, 0, 4, 30, ORANGE)
    p.centred_text(words, WHITE)
    return p


def banner():
    p = Picture(475, 60, NAVY)
    p.rect(0, 52, 475, 60, ORANGE)
    p.text(16, 12, "ONDRASERVER 5.0", WHITE, 4)
    return p


def heading():
    p = Picture(475, 30, WHITE)
    p.rect(0, 26, 475, 28, ORANGE)
    p.text(0, 6, "SERVER ADMINISTRATION", NAVY, 2)
    return p


def background():
    p = Picture(1024, 8, WHITE)
    p.rect(0, 0, 151, 8, CREAM)
    p.rect(151, 0, 153, 8, ORANGE)
    return p


def arrow():
    p = Picture(12, 12, ORANGE)
    for y in range(2, 10):
        reach = 3 + (y - 2 if y < 6 else 9 - y) * 2
        p.rect(3, y, 3 + reach, y + 1, BLACK)
    return p


def home():
    p = Picture(84, 53, WHITE)
    for y in range(4, 20):            # roof
        half = (y - 4) * 2
        p.rect(42 - half, y, 42 + half, y + 1, NAVY)
    p.rect(18, 20, 66, 38, STEEL)     # walls
    p.rect(38, 26, 46, 38, ORANGE)    # door
    p.text(30, 43, "HOME", GREY)
    return p


IMAGES = {
    'banner.gif': banner,
    'hdresadmin.gif': heading,
    'svback.gif': background,
    'blkarrow.gif': arrow,
    'home.gif': home,
    'btnprod.gif': lambda: button("PRODUCTS"),
    'btndown.gif': lambda: button("DOWNLOADS"),
    'btnsupp.gif': lambda: button("SUPPORT"),
    'btndocs.gif': lambda: button("DOCUMENTATION"),
    'btnnews.gif': lambda: button("NEWS"),
    'btnpart.gif': lambda: button("PARTNERS"),
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in IMAGES.items():
        with open(os.path.join(here, name), 'wb') as f:
            f.write(draw().gif())


if __name__ == '__main__':
    main()
