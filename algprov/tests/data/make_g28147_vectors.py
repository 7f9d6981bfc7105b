#!/usr/bin/env python3
"""Writes g28147.vec: GOST 28147-89 answers from a slow nibble-by-nibble model of the cipher
written from the standard's description, independent of the provider's table-driven code.
Run: python3 make_g28147_vectors.py > g28147.vec"""
import random

# S-block of the hash standard's test parameter set, row k substituting bits 4k..4k+3.
TEST_ROWS = ["4A92D80E6B1C7F53", "EB4C6DFA23810759", "581DA342EFC7609B", "7DA1089FE46CB253",
             "6C715FD84A9E03B2", "4BA0721D36859CFE", "DB413F590AE7682C", "1FD057A4923E6B8C"]
M32 = 0xFFFFFFFF


def rows_of(text_rows):
    return [[int(c, 16) for c in r] for r in text_rows]


def sblock_bytes(rows):
    return bytes(v for r in rows for v in r)


def f(rows, x):
    y = 0
    for k in range(8):
        y |= rows[k][(x >> (4 * k)) & 15] << (4 * k)
    return ((y << 11) | (y >> 21)) & M32


def words(b):
    return [int.from_bytes(b[i:i + 4], "little") for i in range(0, len(b), 4)]


def wbytes(ws):
    return b"".join(w.to_bytes(4, "little") for w in ws)


def cycle(rows, keys, order, n1, n2, last_swap):
    # Standard step: (N1, N2) <- (N2 xor f(N1 + K), N1); the 32-round cycles skip the exchange
    # in their last round.
    for i, ki in enumerate(order):
        s = f(rows, (n1 + keys[ki]) & M32)
        if i == len(order) - 1 and not last_swap:
            n2 ^= s
        else:
            n1, n2 = n2 ^ s, n1
    return n1, n2


ENC = list(range(8)) * 3 + list(range(7, -1, -1))
DEC = list(range(8)) + list(range(7, -1, -1)) * 3
MAC = list(range(8)) * 2


def enc(rows, key, n1, n2):
    return cycle(rows, words(key), ENC, n1, n2, False)


def dec(rows, key, n1, n2):
    return cycle(rows, words(key), DEC, n1, n2, False)


def ss(rows, key, data, decrypt):
    out = []
    for i in range(0, len(data), 8):
        n1, n2 = words(data[i:i + 8])
        out += (dec if decrypt else enc)(rows, key, n1, n2)
    return wbytes(out)


def gamma(rows, key, state, data, ready):
    n3, n4 = words(state)
    if not ready:
        n3, n4 = enc(rows, key, n3, n4)
    out = []
    for i in range(0, len(data), 8):
        n3 = (n3 + 0x01010101) & M32
        s = n4 + 0x01010104
        n4 = (s & M32) + (1 if s > M32 else 0)
        g1, g2 = enc(rows, key, n3, n4)
        d1, d2 = words(data[i:i + 8])
        out += [d1 ^ g1, d2 ^ g2]
    return wbytes(out), wbytes([n3, n4])


def gamma_fb(rows, key, reg, data, decrypt):
    r1, r2 = words(reg)
    out = []
    for i in range(0, len(data), 8):
        g1, g2 = enc(rows, key, r1, r2)
        d1, d2 = words(data[i:i + 8])
        o1, o2 = d1 ^ g1, d2 ^ g2
        out += [o1, o2]
        r1, r2 = (d1, d2) if decrypt else (o1, o2)
    return wbytes(out), wbytes([r1, r2])


def imit(rows, key, mac, data):
    a, b = words(mac)
    for i in range(0, len(data), 8):
        d1, d2 = words(data[i:i + 8])
        a, b = cycle(rows, words(key), MAC, a ^ d1, b ^ d2, True)
    return wbytes([a, b])


def generator(rows, key, v, t, nbytes):
    # One step: R = E(V xor T), V = E(R xor T); bit 0 of R's first word, the first step's bit
    # the most significant bit of a byte.
    v1, v2 = words(v)
    t1, t2 = words(t)
    out = bytearray()
    for _ in range(nbytes):
        byte = 0
        for _ in range(8):
            r1, r2 = enc(rows, key, v1 ^ t1, v2 ^ t2)
            v1, v2 = enc(rows, key, r1 ^ t1, r2 ^ t2)
            byte = byte << 1 | (r1 & 1)
        out.append(byte)
    return bytes(out)


def hx(b):
    return b.hex().upper()


def main():
    rnd = random.Random(28147)
    test = rows_of(TEST_ROWS)
    other = [rnd.sample(range(16), 16) for _ in range(8)]
    print("# GOST 28147-89 answers from make_g28147_vectors.py (independent slow model).")
    print("# sblock: 128 bytes, row k substitutes bits 4k..4k+3. Blocks are two little-endian words.")
    for name, rows in (("test", test), ("random", other)):
        sb = sblock_bytes(rows)
        for nblocks in (1, 3, 9):
            key = bytes(rnd.randrange(256) for _ in range(32))
            data = bytes(rnd.randrange(256) for _ in range(8 * nblocks))
            sync = bytes(rnd.randrange(256) for _ in range(8))
            print(f"\n[ss]\nName = {name}-{nblocks}\nsblock = {hx(sb)}\nkey = {hx(key)}\n"
                  f"plain = {hx(data)}\ncipher = {hx(ss(rows, key, data, False))}")
            c, st = gamma(rows, key, sync, data, False)
            print(f"\n[gamma]\nName = {name}-{nblocks}\nsblock = {hx(sb)}\nkey = {hx(key)}\n"
                  f"control = 0000\nstate = {hx(sync)}\nplain = {hx(data)}\ncipher = {hx(c)}\nstate_after = {hx(st)}")
            c, st = gamma_fb(rows, key, sync, data, False)
            print(f"\n[gammafb]\nName = {name}-{nblocks}\nsblock = {hx(sb)}\nkey = {hx(key)}\n"
                  f"sync = {hx(sync)}\nplain = {hx(data)}\ncipher = {hx(c)}\nstate_after = {hx(st)}")
            mac0 = bytes(8) if nblocks != 3 else bytes(rnd.randrange(256) for _ in range(8))
            print(f"\n[imit]\nName = {name}-{nblocks}\nsblock = {hx(sb)}\nkey = {hx(key)}\n"
                  f"mac_in = {hx(mac0)}\ndata = {hx(data)}\nmac = {hx(imit(rows, key, mac0, data))}")
    # Counter states at the edge of the second word's modulus 2^32 - 1, used as given (bit 15).
    sb = sblock_bytes(test)
    key = bytes(range(32))
    for n4 in (0xFEFEFEFB, 0xFEFEFEFC, 0xFFFFFFFF, 0xFEFEFEFA):
        state = wbytes([0xFEFEFEFF, n4])
        data = bytes(24)
        c, st = gamma(test, key, state, data, True)
        print(f"\n[gamma]\nName = edge-{n4:08X}\nsblock = {hx(sb)}\nkey = {hx(key)}\n"
              f"control = 8000\nstate = {hx(state)}\nplain = {hx(data)}\ncipher = {hx(c)}\nstate_after = {hx(st)}")
    # Generator output from a given key, V and encrypted time T (its own random source, so the
    # answers above stay as they were).
    grnd = random.Random(2104)
    for name, rows in (("test", test), ("random", other)):
        key = bytes(grnd.randrange(256) for _ in range(32))
        v = bytes(grnd.randrange(256) for _ in range(8))
        t = bytes(grnd.randrange(256) for _ in range(8))
        print(f"\n[generator]\nName = {name}\nsblock = {hx(sblock_bytes(rows))}\nkey = {hx(key)}\n"
              f"v = {hx(v)}\nt = {hx(t)}\nout = {hx(generator(rows, key, v, t, 40))}")


main()
