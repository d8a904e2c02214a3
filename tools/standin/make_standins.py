#!/usr/bin/env python3
"""Writes the placeholder content under content/standin/: files of the exact
sizes the asset manifest asks for, so the program builds before the real
artwork, pages and modules exist. Deterministic; standard library only."""
import os, struct, zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "content", "standin")

def png(path, w, h, pixels, alpha):
    raw = bytearray()
    n = 4 if alpha else 3
    for r in range(h):
        raw.append(0)
        for c in range(w):
            raw.extend(pixels(r, c)[:n])
    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xffffffff)
    ihdr = struct.pack(">IIBBBBB", w, h, 8, 6 if alpha else 2, 0, 0, 0)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    write(path, data)

def pbm(path, w, h, ink):
    out = bytearray(f"P4\n{w} {h}\n".encode())
    for r in range(h):
        for b in range((w + 7) // 8):
            v = 0
            for k in range(8):
                c = b * 8 + k
                if c < w and ink(r, c):
                    v |= 0x80 >> k
            out.append(v)
    write(path, bytes(out))

def write(path, data):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "wb") as f:
        f.write(data)

def main():
    png("pictures/background.png", 421, 268, lambda r, c: (90 + r // 8, 96 + r // 8, 104 + r // 8), False)
    png("pictures/panel.png", 288, 268,
        lambda r, c: (236, 230, 214, 255 if c < 256 else max(0, 255 - (c - 255) * 8)), True)
    dot = [0, 53, 74, 53, 0, 53, 128, 165, 128, 53, 74, 165, 255, 165, 74, 53, 128, 165, 128, 53, 0, 53, 74, 53, 0]
    png("pictures/knob_dot.png", 5, 5, lambda r, c: (0xFC, 0x01, 0x08, dot[r * 5 + c]), True)
    png("pictures/knob_dot_muted.png", 5, 5, lambda r, c: (0, 0, 0, dot[r * 5 + c]), True)
    up = [[0,0,0,128,0,0,0],[0,0,0,255,0,0,0],[0,0,128,255,128,0,0],[0,0,255,255,255,0,0],
          [0,128,255,255,255,128,0],[0,255,255,255,255,255,0]] + [[0,0,0,255,0,0,0]] * 5
    for name, rows in (("up", up), ("down", up[::-1])):
        png(f"pictures/arrow_{name}_lit.png", 7, 11, lambda r, c: (0x66, 0x69, 0x57, rows[r][c]), True)
        png(f"pictures/arrow_{name}_unlit.png", 7, 11, lambda r, c: (0x90, 0x93, 0x7A, rows[r][c]), True)
    sizes = [(13, 18), (13, 15), (13, 18), (28, 28), (26, 26), (48, 16), (26, 26)]
    for i, (h, w) in enumerate(sizes):
        for look, g in (("lit", 230), ("unlit", 90)):
            if i < 3:
                px = lambda r, c, g=g: (20, g, 40, 255) if 2 <= r < h - 2 and 2 <= c < w - 2 else (30, 30, 30, 255)
            else:
                px = lambda r, c: (0, 0, 0, 0)
            png(f"pictures/button{i}_{look}.png", w, h, px, True)
    png("pictures/icon.png", 32, 32, lambda r, c: (80, 84, 92, 255) if (r - 16) ** 2 + (c - 16) ** 2 < 200 else (0, 0, 0, 0), True)
    lines = lambda r, c: (r % 13) in (4, 5, 6, 7, 8) and 4 <= c < 190 and (c // 6) % 5 != 4
    pbm("text/intro.pbm", 204, 260, lines)
    pbm("text/list.pbm", 204, 268, lambda r, c: (r >= 70 and (r - 70) % 18 in (6, 7, 8, 9, 10) and r < 196 and 4 <= c < 150) or (46 <= r <= 54 and 4 <= c < 100))
    pbm("text/list_lit.pbm", 204, 268, lambda r, c: (r >= 70 and (r - 70) % 18 in (5, 6, 7, 8, 9, 10, 11) and r < 196 and 4 <= c < 170) or (46 <= r <= 54 and 4 <= c < 110))
    heights = {0: (663, 793), 1: (416, 533), 2: (429, 520), 3: (494, 494), 4: (364, 390), 5: (663, 806), 6: (338, 416), 7: (351, 390)}
    for e, (en, ru) in heights.items():
        pbm(f"text/track{e}_en.pbm", 204, en, lines)
        pbm(f"text/track{e}_ru.pbm", 204, ru, lines)
    write("music/bonus.mod", bytes(79204))
    write("music/track5.mo3", b"MO3\x01" + bytes(156480))

if __name__ == "__main__":
    main()
