#!/usr/bin/env python3
"""Random cases for the big-integer word operations, with results from Python's
integers. One case per line, numbers in hexadecimal:

  add  n a b sum carry            sub  n a b difference borrow
  mul  n a b product              div  na nm a m quotient remainder
  mod  na nm a m remainder        modmul n a b m product-mod-m
  inv  n a m inverse              pow  n a x m a^x-mod-m

n, na, nm are word counts (at most 200, dividends up to 400). Sizes lean to
small counts, with a share at the largest (see size()); a fifth of the numbers are built
from edge words (0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF).

Usage: bigint_cases.py [cases per operation] [seed]
"""
import math
import random
import sys

MAX = 200
EDGE = [0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF]


def size(rng, top=MAX, costly=False):
    """Word counts: 1% at the top (0.5% for the costly operations), 3% (1.5%)
    from 65 up, 30% from 9 to 64, the rest from 1 to 8."""
    r = rng.random()
    scale = 0.5 if costly else 1.0
    if r < 0.01 * scale:
        n = top
    elif r < 0.04 * scale:
        n = rng.randint(65, top)
    elif r < 0.35:
        n = rng.randint(9, 64)
    else:
        n = rng.randint(1, 8)
    return min(n, top)


def number(rng, words, nonzero=False):
    """A number of at most the given words; sometimes shorter or from edge words."""
    while True:
        used = words if rng.random() < 0.7 else rng.randint(0, words)
        if rng.random() < 0.2:
            v = 0
            for _ in range(used):
                r = rng.getrandbits(32)
                v = (v << 32) | (EDGE[r % 7] if r % 7 < 6 else rng.getrandbits(32))
        else:
            v = rng.getrandbits(32 * used) if used else 0
        if v or not nonzero:
            return v


def h(v):
    return "%X" % v


def main():
    cases = int(sys.argv[1]) if len(sys.argv) > 1 else 10000
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 18)
    out = []
    for _ in range(cases):
        n = size(rng)
        a, b = number(rng, n), number(rng, n)
        mask = (1 << (32 * n)) - 1
        out.append("add %d %s %s %s %d" % (n, h(a), h(b), h((a + b) & mask), (a + b) >> (32 * n)))
        a, b = number(rng, n), number(rng, n)
        out.append("sub %d %s %s %s %d" % (n, h(a), h(b), h((a - b) & mask), 1 if a < b else 0))
        a, b = number(rng, n), number(rng, n)
        out.append("mul %d %s %s %s" % (n, h(a), h(b), h(a * b)))
    for op in ("div", "mod"):
        for _ in range(cases):
            nm = size(rng)
            na = size(rng, 2 * MAX) if op == "mod" and rng.random() < 0.5 else size(rng)
            if op == "mod" and rng.random() < 0.3:
                na = min(2 * nm, 2 * MAX)  # a double-length dividend, as in a modular product
            a, m = number(rng, na), number(rng, nm, nonzero=True)
            if op == "div":
                out.append("div %d %d %s %s %s %s" % (na, nm, h(a), h(m), h(a // m), h(a % m)))
            else:
                out.append("mod %d %d %s %s %s" % (na, nm, h(a), h(m), h(a % m)))
    for _ in range(cases):
        n = size(rng)
        m = number(rng, n, nonzero=True)
        a, b = number(rng, n), number(rng, n)
        out.append("modmul %d %s %s %s %s" % (n, h(a), h(b), h(m), h(a * b % m)))
    for _ in range(cases):
        n = size(rng, costly=True)
        while True:
            m = number(rng, n, nonzero=True)
            a = number(rng, n) % m
            if math.gcd(a, m) == 1:
                break
        inv = pow(a, -1, m)
        out.append("inv %d %s %s %s" % (n, h(a), h(m), h(inv)))
    for i in range(cases):
        n = MAX if i == 0 else size(rng, costly=True)
        m = number(rng, n, nonzero=True)
        a = number(rng, n)
        if i == 0:
            x = rng.getrandbits(32 * 16)  # the largest base and modulus with a long exponent
        else:
            xwords = n if n <= 8 else (2 if n <= 64 else 1)
            x = number(rng, rng.randint(1, xwords))
        out.append("pow %d %s %s %s %s" % (n, h(a), h(x), h(m), h(pow(a, x, m))))
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
