#!/usr/bin/env python3
"""Writes the small PNG images the image tests load. Pixel values follow the
formulas in image_test.cpp; rerun after changing either."""
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def pack_row(samples, depth):
    """Samples of one row (each a list of channel values) as bytes."""
    if depth >= 8:
        fmt = ">B" if depth == 8 else ">H"
        return b"".join(struct.pack(fmt, v) for px in samples for v in px)
    bits = "".join(format(px[0], "0%db" % depth) for px in samples)
    bits += "0" * (-len(bits) % 8)
    return bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))


ADAM7 = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2), (0, 1, 1, 2)]


def png(width, height, depth, color_type, pixel, interlace=0, extra=b""):
    """pixel(x, y) gives the channel values of one pixel."""
    raw = b""
    if interlace:
        for x0, y0, dx, dy in ADAM7:
            xs = range(x0, width, dx)
            for y in range(y0, height, dy):
                if xs:
                    raw += b"\0" + pack_row([pixel(x, y) for x in xs], depth)
    else:
        for y in range(height):
            raw += b"\0" + pack_row([pixel(x, y) for x in range(width)], depth)
    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    pal16 = b"".join(bytes([i * 16, 255 - i * 16, i]) for i in range(16))
    pal4 = bytes([255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9])
    images = {
        # 16 colours, alphas 10, 20, 30 for entries 0-2; index = x + 8y.
        "palette16_trns.png": png(8, 2, 8, 3, lambda x, y: (x + 8 * y,),
                                  extra=chunk(b"PLTE", pal16) + chunk(b"tRNS", bytes([10, 20, 30]))),
        # 2-bit indices, a width that is no multiple of 4: index = (x + y) % 4.
        "palette2bit.png": png(5, 3, 2, 3, lambda x, y: ((x + y) % 4,), extra=chunk(b"PLTE", pal4)),
        "rgb.png": png(3, 2, 8, 2, lambda x, y: (x * 40, y * 50, 7),
                       extra=chunk(b"tRNS", struct.pack(">HHH", 0, 0, 7))),
        "rgba.png": png(3, 2, 8, 6, lambda x, y: (x * 40, y * 50, 7, 100 + x + 10 * y)),
        "rgba16.png": png(3, 2, 16, 6, lambda x, y: (x * 0x1111, y * 0x2222 + 0x80, 0xFF00, 0x1234 * (x + y + 1))),
        "grey16.png": png(4, 2, 16, 0, lambda x, y: ((x * 60 + y) * 256 + 0x7F,)),
        "grey1.png": png(9, 1, 1, 0, lambda x, y: (x % 2,), extra=chunk(b"tRNS", struct.pack(">H", 1))),
        "grey_alpha.png": png(2, 2, 8, 4, lambda x, y: (x * 100 + y, 50 + x)),
        # Adam7 over a 9 x 9 RGBA image.
        "interlaced.png": png(9, 9, 8, 6, lambda x, y: (x * 20, y * 20, x + y, 255 - x), interlace=1),
    }
    for name, data in images.items():
        (HERE / name).write_bytes(data)


if __name__ == "__main__":
    main()
