#!/usr/bin/env python3
"""Writes vector/ek_vec_math_tables.h, the tables of the vector elementary functions
(base-10 logarithm, square root, power).

Every entry is computed here from its rule with exact rationals and 60-digit
logarithms and exponentials (decimal module), then rounded once to its format, so
no value is typed by hand. The file holds the values as hexadecimal floating-point
literals.

Usage: tools/gen_vmath_tables.py [output]   (default: vector/ek_vec_math_tables.h)
"""
import decimal
import os
import sys
from fractions import Fraction as F

decimal.getcontext().prec = 60
D = decimal.Decimal
LN2 = D(2).ln()
LN10 = D(10).ln()


def frac(d):
    return F(d)


def ln(x):
    """ln of a positive rational, as a Fraction good to about 1e-58."""
    return frac(D(x.numerator).ln() - D(x.denominator).ln())


def log2(x):
    return frac((D(x.numerator).ln() - D(x.denominator).ln()) / LN2)


def log10(x):
    return frac((D(x.numerator).ln() - D(x.denominator).ln()) / LN10)


def exp2(x):
    """2^x for a rational x."""
    return frac((D(x.numerator) / D(x.denominator) * LN2).exp())


def exponent(x):
    """e with 2^e <= |x| < 2^(e+1)."""
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if F(2) ** e > x:
        e -= 1
    elif F(2) ** (e + 1) <= x:
        e += 1
    return e


def round_bits(x, bits, mode="nearest"):
    """x rounded to `bits` significant bits: nearest (ties to even), down (toward
    minus infinity) or trunc (toward zero)."""
    if x == 0:
        return F(0)
    q = F(2) ** (exponent(x) - bits + 1)
    n = x / q
    if mode == "down":
        r = n.numerator // n.denominator
    elif mode == "trunc":
        r = int(n)
    else:
        r = round(n)  # Fraction rounds halves to even
    return r * q


def round_quantum(x, q):
    return round(x / q) * q


def f32(x):
    return round_bits(x, 24)


def f64(x):
    return round_bits(x, 53)


def bits32(x):
    import struct
    return struct.unpack("<I", struct.pack("<f", float(x)))[0]


def lit64(x):
    assert f64(x) == x
    return float(x).hex() if x != 0 else "0.0"


def lit32(x):
    assert f32(x) == x
    if x == 0:
        return "0.0f"
    h = float(x).hex()
    mant, exp = h.split("p")
    return mant.rstrip("0").rstrip(".") + "p" + exp + "f"


def sig_bits(x):
    if x == 0:
        return 0
    e = exponent(x)
    n = abs(x) / F(2) ** (e - 60)
    assert n.denominator == 1
    n = n.numerator
    return n.bit_length() - ((n & -n).bit_length() - 1)


# ---- base-10 logarithm, vector variants ----------------------------------------
S = F(111, 256)  # 0.43359375


def log10_vector_table():
    rows = []
    log10_2 = log10(F(2))
    for k in range(129):
        rp = round_bits(S / (1 + F(k, 128)), 8, "down")
        r = rp / S
        lk = -log10(r) - (log10_2 if k >= 64 else 0)
        a = round_bits(lk, 9, "trunc")
        b = f32(lk - a)
        if k == 124:
            # The exact difference lies 4e-5 ulp inside the midpoint: a double-precision
            # logarithm would round it to 0xB53835FA.
            assert bits32(b) == 0xB53835F9
        rows.append((rp, a, b))
    assert float(rows[1][0]) == 0.4296875 and float(rows[64][0]) == 0.2890625
    assert float(rows[127][0]) == float(rows[128][0]) == 0.216796875
    assert rows[0][1:] == rows[127][1:] == rows[128][1:] == (0, 0)
    return rows


# ---- base-10 logarithm, generic variant ----------------------------------------
def log10_gen_table():
    rows = []
    for j in range(65):
        n = (2 * 8192 + (64 + j)) // (2 * (64 + j))  # nearest, halves upward
        r = F(n, 128)
        ta = S * r
        l = -log10(r)
        tb = round_bits(l, 41)
        tc = f64(l - tb)
        assert abs(tb + tc - l) < F(1, 10 ** 28)
        rows.append((ta, tb, tc))
    return rows


# ---- square root, generic variant ----------------------------------------------
def sqrt_gen_table():
    out = []
    for o in (0, 1):
        for f8 in range(256):
            n = (256 + f8) << o  # T = 2048 / sqrt(n / 256) = 32768 / sqrt(n)
            q = round(32768 / float(n) ** 0.5)
            while (2 * q - 1) ** 2 * n > 4 * 32768 ** 2:
                q -= 1
            while (2 * q + 1) ** 2 * n <= 4 * 32768 ** 2:
                q += 1
            out.append(F(q, 2048))
    assert out[0] == 1 and float(out[1]) == 0.998046875
    assert float(out[256]) == 0.70703125 and float(out[511]) == 0.50048828125
    return out


# ---- power, vector variants ----------------------------------------------------
def pow_log_table():
    return [(f64(ln(1 + F(j, 256))), f64(F(256, 256 + j))) for j in range(257)]


def pow_exp_single():
    rows = []
    for j in range(128):
        v = exp2(F(j, 128))
        hi = round_bits(v, 24, "down")
        lo = f32((v - hi) / hi)
        rows.append((hi, lo))
    return rows


def pow_exp_double():
    out = []
    for j in range(128):
        v = f64(exp2(F(j, 128)))
        out.append(int((v - 1) * 2 ** 52))
    return out


# ---- power, generic variant ----------------------------------------------------
T3_0 = F(float.fromhex("0x1.7154740000000p+0"))
L_QUANTUM = F(1, 2 ** 42)


def pair(x):
    hi = round_quantum(x, L_QUANTUM)
    lo = f64(x - hi)
    assert sig_bits(hi) <= 42 and abs(hi + lo - x) < F(2, 10 ** 29)
    return (hi, lo)


def pow_gen_tables():
    t1 = [round_bits(1 / (1 + F(j, 32)), 15) for j in range(33)]
    l1 = [pair(-log2(t1[j]) - (1 if j >= 16 else 0)) for j in range(33)]
    c2 = [1 + F(j, 512) if j < 16 else 1 - F(32 - j, 1024) for j in range(33)]
    t2 = [round_bits(1 / c, 15) for c in c2]
    l2 = [pair(-log2(t)) for t in t2]
    c3 = [1 + F(j, 2 ** 15) if j < 64 else 1 - F(128 - j, 2 ** 16) for j in range(129)]
    t3 = [round_bits(T3_0 / c, 23) for c in c3]
    l3 = [pair(-log2(t / T3_0)) for t in t3]
    assert t1[0] == 1 and t1[32] == F(1, 2)
    assert t2[0] == t2[32] == 1 and float(t2[1]) == 0.998046875 and float(t2[31]) == 1.0009765625
    assert t3[0] == t3[128] == T3_0
    assert all(sig_bits(t) <= 15 for t in t1 + t2) and all(sig_bits(t) <= 23 for t in t3)
    e = []
    for i in range(128):
        v = exp2(F(i, 128))
        hi = f64(v)
        e.append((hi, f64(v - hi)))
    return t1, l1, t2, l2, t3, l3, e


def emit_array(out, ctype, name, items, per_line):
    n = sum(item.count(",") + 1 for item in items)
    out.append(f"inline constexpr {ctype} {name}[{n}] = {{")
    for i in range(0, len(items), per_line):
        out.append("    " + ", ".join(items[i:i + per_line]) + ",")
    out.append("};")


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "vector", "ek_vec_math_tables.h")
    out = [
        "// Generated by tools/gen_vmath_tables.py; do not edit.",
        "// Tables of the vector elementary functions, each entry its rule's value",
        "// rounded once (the rules are in the generator).",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace ekvmath {",
        "",
    ]
    lv = log10_vector_table()
    emit_array(out, "float", "kLog10Table", [f"{lit32(r)}, {lit32(r)}, {lit32(a)}, {lit32(b)}" for r, a, b in lv], 1)
    lg = log10_gen_table()
    emit_array(out, "double", "kLog10GenTable", [f"{lit64(a)}, {lit64(b)}, {lit64(c)}" for a, b, c in lg], 1)
    sq = sqrt_gen_table()
    emit_array(out, "double", "kSqrtGenTable", [lit64(t) for t in sq], 4)
    pl = pow_log_table()
    emit_array(out, "double", "kPowLogTable", [f"{lit64(a)}, {lit64(b)}" for a, b in pl], 1)
    ps = pow_exp_single()
    emit_array(out, "float", "kPowExpSingle", [f"{lit32(a)}, {lit32(b)}" for a, b in ps], 2)
    pd = pow_exp_double()
    emit_array(out, "uint64_t", "kPowExpDouble", [f"0x{v:013X}ull" for v in pd], 4)
    t1, l1, t2, l2, t3, l3, e = pow_gen_tables()
    emit_array(out, "double", "kPowGenT1", [lit64(t) for t in t1], 4)
    emit_array(out, "double", "kPowGenL1", [f"{lit64(a)}, {lit64(b)}" for a, b in l1], 2)
    emit_array(out, "double", "kPowGenT2", [lit64(t) for t in t2], 4)
    emit_array(out, "double", "kPowGenL2", [f"{lit64(a)}, {lit64(b)}" for a, b in l2], 2)
    emit_array(out, "double", "kPowGenT3", [lit64(t) for t in t3], 4)
    emit_array(out, "double", "kPowGenL3", [f"{lit64(a)}, {lit64(b)}" for a, b in l3], 2)
    emit_array(out, "double", "kPowGenE", [f"{lit64(a)}, {lit64(b)}" for a, b in e], 2)
    out += ["", "}  // namespace ekvmath", ""]
    with open(target, "w") as fh:
        fh.write("\n".join(out))


if __name__ == "__main__":
    main()
