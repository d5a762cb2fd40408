#!/usr/bin/env python3
"""Writes the terminal-output payloads the benchmarks and fuzz seeds use.

    bench/make_payloads.py OUT_DIR [--size BYTES]

Every payload comes from its own fixed seed and only Mersenne Twister getrandbits(),
so the bytes are identical on every run and every Python 3. A payload is generated as
a stream and cut at --size (32 MiB by default): a smaller --size yields a prefix of
the full payload. Line ends are CR LF, as a pty with onlcr hands them over.

Files (the two screen-addressed kinds come once per benchmark size):
  ascii.bin             plain ASCII log lines
  sgr.bin               SGR-heavy colour
  unicode.bin           CJK and emoji mixed with ASCII
  cursor-COLSxROWS.bin  cursor-addressed writes over a COLSxROWS screen
  scroll-COLSxROWS.bin  scrolling inside a DECSTBM region of a COLSxROWS screen

Skips the work when OUT_DIR already holds the files of this generator and size.
"""

import argparse
import hashlib
import os
import random
import sys

FULL_SIZE = 32 * 1024 * 1024
SIZES = [(80, 24), (200, 50)]

ESC = "\x1b"
CSI = ESC + "["
CRLF = "\r\n"


class Rng:
    """Deterministic draws built on getrandbits only (stable across Python versions)."""

    def __init__(self, name):
        self._r = random.Random(int.from_bytes(hashlib.sha256(name.encode()).digest()[:8], "little"))

    def below(self, n):
        return self._r.getrandbits(32) % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def pick(self, items):
        return items[self.below(len(items))]

    def chance(self, one_in):
        return self.below(one_in) == 0

    def bits(self, k):
        return self._r.getrandbits(k)


WORDS = (
    "request response worker queue cache miss hit session socket connect accept close read write "
    "flush commit rollback retry timeout backoff user token config loaded started stopped listening "
    "handler route upstream downstream payload bytes frame message index shard replica leader "
    "follower snapshot journal compact scheduled deadline exceeded ok done failed warning"
).split()
LEVELS = ["INFO"] * 6 + ["DEBUG"] * 3 + ["WARN", "ERROR"]
COMPONENTS = ["http", "db", "auth", "scheduler", "storage", "gateway", "metrics", "worker"]


def word(rng):
    return rng.pick(WORDS)


def ascii_log(rng):
    """Plain ASCII log lines: timestamp, level, component, words and key=value pairs.
    Lengths 40-160 columns, so some lines wrap at 80 columns; the odd tab."""
    seconds = 0
    while True:
        seconds += rng.below(3)
        h, m, s = seconds // 3600 % 24, seconds // 60 % 60, seconds % 60
        parts = [
            f"2026-12-17T{h:02}:{m:02}:{s:02}.{rng.below(1000):03}Z",
            f"{rng.pick(LEVELS):5}",
            f"[{rng.pick(COMPONENTS)}-{rng.below(16)}]",
        ]
        target = rng.between(40, 160)
        length = sum(len(p) + 1 for p in parts)
        while length < target:
            kind = rng.below(6)
            if kind == 0:
                p = f"{word(rng)}={rng.below(100000)}"
            elif kind == 1:
                p = f"id={rng.bits(64):016x}"
            elif kind == 2:
                p = "/" + "/".join(word(rng) for _ in range(rng.between(1, 4)))
            elif kind == 3:
                p = f"took={rng.below(5000)}.{rng.below(10)}ms"
            else:
                p = word(rng)
            parts.append(p)
            length += len(p) + 1
        sep = "\t" if rng.chance(20) else " "
        yield sep.join(parts) + CRLF


def sgr_colour(rng):
    """SGR-heavy colour: every short token has its own SGR (16, 256 and true colour,
    foreground and background, bold, italic, underline and their resets); lines end in SGR 0."""
    while True:
        out = []
        columns = 0
        target = rng.between(20, 120)
        while columns < target:
            kind = rng.below(12)
            if kind == 0:
                sgr = f"38;5;{rng.below(256)}"
            elif kind == 1:
                sgr = f"48;5;{rng.below(256)}"
            elif kind == 2:
                sgr = f"38;2;{rng.below(256)};{rng.below(256)};{rng.below(256)}"
            elif kind == 3:
                sgr = f"48;2;{rng.below(256)};{rng.below(256)};{rng.below(256)}"
            elif kind == 4:
                sgr = rng.pick(["1", "4", "3", "1;4", "7"])
            elif kind == 5:
                sgr = rng.pick(["22", "24", "23", "27", "39", "49"])
            elif kind == 6:
                sgr = rng.pick(["0", ""])
            elif kind == 7:
                sgr = f"{rng.between(30, 37)}"
            elif kind == 8:
                sgr = f"{rng.between(90, 97)};{rng.between(40, 47)}"
            elif kind == 9:
                sgr = f"1;38;5;{rng.below(256)}"
            elif kind == 10:
                sgr = f"0;4;38;2;{rng.below(256)};{rng.below(256)};{rng.below(256)}"
            else:
                sgr = f"{rng.pick(['1', '22'])};{rng.between(30, 37)};{rng.between(40, 47)}"
            text = word(rng)[: rng.between(1, 10)]
            if rng.chance(3):
                text += " "
            out.append(f"{CSI}{sgr}m{text}")
            columns += len(text)
        out.append(CSI + "0m" + CRLF)
        yield "".join(out)


ZWJ_SEQUENCES = [
    "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",  # family
    "\U0001F469\u200D\U0001F4BB",  # woman technologist
    "\U0001F468\u200D\U0001F680",  # man astronaut
    "\U0001F3F3\uFE0F\u200D\U0001F308",  # rainbow flag
    "\U0001F9D1\u200D\U0001F91D\u200D\U0001F9D1",  # people holding hands
    "\u2764\uFE0F\u200D\U0001F525",  # heart on fire
    "\U0001F43B\u200D\u2744\uFE0F",  # polar bear
    "\U0001F469\U0001F3FD\u200D\U0001F52C",  # scientist with skin tone
]
VARIATION_SEQUENCES = [
    "\u2764\uFE0F", "\u263A\uFE0F", "\u26A0\uFE0F", "\u2714\uFE0E", "\u2600\uFE0F",
    "\u2702\uFE0F", "\u260E\uFE0E", "1\uFE0F\u20E3", "#\uFE0F\u20E3",
]
EMOJI_RANGES = [(0x1F300, 0x1F5FF), (0x1F600, 0x1F64F), (0x1F680, 0x1F6FF), (0x1F900, 0x1F9FF)]


def unicode_mix(rng):
    """CJK and emoji mixed with ASCII: runs of Han, kana and Hangul (wide), single emoji,
    skin-tone modifiers, ZWJ sequences, VS15/VS16 variation sequences, keycaps, flags and
    the odd combining accent, between ASCII words. About 20-100 columns a line."""
    while True:
        out = []
        columns = 0
        target = rng.between(20, 100)
        while columns < target:
            kind = rng.below(10)
            if kind <= 2:
                text = word(rng)
                columns += len(text)
            elif kind == 3:
                n = rng.between(1, 8)
                text = "".join(chr(rng.between(0x4E00, 0x9FFF)) for _ in range(n))
                columns += 2 * n
            elif kind == 4:
                n = rng.between(1, 6)
                text = "".join(chr(rng.between(0x3041, 0x3096) if rng.chance(2) else rng.between(0x30A1, 0x30FA))
                               for _ in range(n))
                columns += 2 * n
            elif kind == 5:
                n = rng.between(1, 5)
                text = "".join(chr(rng.between(0xAC00, 0xD7A3)) for _ in range(n))
                columns += 2 * n
            elif kind == 6:
                lo, hi = rng.pick(EMOJI_RANGES)
                text = chr(rng.between(lo, hi))
                if rng.chance(4):
                    text = "\U0001F44B" + chr(rng.between(0x1F3FB, 0x1F3FF))  # waving hand + skin tone
                columns += 2
            elif kind == 7:
                text = rng.pick(ZWJ_SEQUENCES)
                columns += 2
            elif kind == 8:
                text = rng.pick(VARIATION_SEQUENCES)
                if rng.chance(3):
                    text = chr(0x1F1E6 + rng.below(26)) + chr(0x1F1E6 + rng.below(26))  # flag pair
                columns += 2
            else:
                base = word(rng)
                text = "".join(c + ("\u0301" if rng.chance(3) else "") for c in base)  # combining acute
                columns += len(base)
            out.append(text)
            out.append(" ")
            columns += 1
        out.append(CRLF)
        yield "".join(out)


def cursor_writes(cols, rows):
    """Cursor-addressed writes over the full COLSxROWS screen: CUP to a random cell, then
    1-16 characters that fit on the row (no wrap), a quarter of them after an SGR colour."""
    rng = Rng(f"cursor-{cols}x{rows}")

    def gen():
        while True:
            text = word(rng) if rng.chance(2) else str(rng.below(1000000))
            text = text[: rng.between(1, 16)]
            row = rng.between(1, rows)
            col = rng.between(1, cols - len(text) + 1)
            sgr = ""
            if rng.chance(4):
                sgr = CSI + rng.pick([f"38;5;{rng.below(256)}", "0", "1;32", "7", "39;49"]) + "m"
            yield f"{CSI}{row};{col}H{sgr}{text}"

    return rng, gen()


def region_scrolls(cols, rows):
    """Scrolling inside a DECSTBM region of a COLSxROWS screen: set a region (header and
    footer lines kept, or a band in the middle), CUP to its bottom, then 20-400 lines that
    scroll it, the odd burst of RI at its top; a quarter of the blocks end with DECSTBM reset."""
    rng = Rng(f"scroll-{cols}x{rows}")

    def gen():
        while True:
            if rng.chance(4):
                top = rng.between(2, rows // 2)
                bottom = rng.between(top + 2, rows - 1)
            else:
                top = rng.between(1, 3)
                bottom = rng.between(rows - 3, rows)
            parts = [f"{CSI}{top};{bottom}r{CSI}{bottom};1H"]
            for _ in range(rng.between(20, 400)):
                target = rng.between(10, cols - 1)
                line = []
                length = 0
                while length < target:
                    w = word(rng)[: target - length]
                    line.append(w)
                    length += len(w) + 1
                text = " ".join(line)[: cols - 1]
                if rng.chance(8):
                    text = f"{CSI}{rng.between(31, 36)}m{text}{CSI}0m"
                parts.append(text + CRLF)
                if rng.chance(100):
                    parts.append(f"{CSI}{top};1H" + (ESC + "M") * rng.between(1, 10) + f"{CSI}{bottom};1H")  # RI
            if rng.chance(4):
                parts.append(CSI + "r")  # DECSTBM reset
            yield "".join(parts)

    return rng, gen()


def stream(name):
    """(file name, generator of text pieces) for every payload."""
    if name == "ascii":
        return ascii_log(Rng(name))
    if name == "sgr":
        return sgr_colour(Rng(name))
    if name == "unicode":
        return unicode_mix(Rng(name))
    kind, size = name.split("-")
    cols, rows = (int(v) for v in size.split("x"))
    return (cursor_writes if kind == "cursor" else region_scrolls)(cols, rows)[1]


def payload_names():
    names = ["ascii", "sgr", "unicode"]
    for kind in ("cursor", "scroll"):
        names += [f"{kind}-{c}x{r}" for c, r in SIZES]
    return names


def generate(name, size):
    out = bytearray()
    pieces = []
    pending = 0
    for piece in stream(name):
        data = piece.encode("utf-8")
        pieces.append(data)
        pending += len(data)
        if pending >= 1 << 16:
            out += b"".join(pieces)
            pieces, pending = [], 0
            if len(out) >= size:
                break
    else:
        raise AssertionError("payload streams are endless")
    return bytes(out[:size])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("out_dir")
    parser.add_argument("--size", type=int, default=FULL_SIZE, help="bytes per payload (a prefix when smaller)")
    args = parser.parse_args()

    with open(__file__, "rb") as f:
        stamp_text = f"{hashlib.sha256(f.read()).hexdigest()} {args.size}\n"
    stamp = os.path.join(args.out_dir, "payloads.stamp")
    names = payload_names()
    files = [os.path.join(args.out_dir, n + ".bin") for n in names]
    try:
        with open(stamp) as f:
            if f.read() == stamp_text and all(os.path.getsize(p) == args.size for p in files):
                return 0
    except OSError:
        pass

    os.makedirs(args.out_dir, exist_ok=True)
    for name, path in zip(names, files):
        data = generate(name, args.size)
        tmp = path + ".tmp"
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, path)
        print(f"payload {name}: {len(data)} bytes", file=sys.stderr)
    with open(stamp, "w") as f:
        f.write(stamp_text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
