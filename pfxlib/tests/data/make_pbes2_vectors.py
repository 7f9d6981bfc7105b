#!/usr/bin/env python3
"""Writes pbes2.vec: PBES2 answers of the national profile (PBKDF2 with HMAC over the GOST 34.311
hash with the DKE No. 1 S-block, 32-byte key; GOST 28147 gamma with feedback under the parameters'
IV and S-block) computed with the slow reference model in testsupport/tools/gost_ref.py, which
shares no code with the libraries. Run: python3 make_pbes2_vectors.py > pbes2.vec"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport", "tools"))
import gost_ref  # noqa: E402

HASH_SB = gost_ref.rows(gost_ref.DKE1_ROWS)


def h(data):
    return gost_ref.hash3411(HASH_SB, data)


def hmac(key, message):
    if len(key) > 32:
        key = h(key)
    key = key + bytes(32 - len(key))
    inner = h(bytes(b ^ 0x36 for b in key) + message)
    return h(bytes(b ^ 0x5C for b in key) + inner)


def pbkdf2(password, salt, iterations):
    u = hmac(password, salt + (1).to_bytes(4, "big"))
    t = u
    for _ in range(iterations - 1):
        u = hmac(password, u)
        t = bytes(a ^ b for a, b in zip(t, u))
    return t


def pattern(n, seed):
    return bytes((seed + 7 * i + (i >> 3)) & 0xFF for i in range(n))


CASES = [
    # name, password, salt, iterations, key length field, IV, S-block rows, plaintext
    ("ascii password, default S-block", b"test", pattern(32, 1), 100, "", pattern(8, 90), gost_ref.DKE1_ROWS,
     pattern(37, 5)),
    ("empty password, one iteration", b"", pattern(32, 2), 1, "32", pattern(8, 91), gost_ref.DKE1_ROWS,
     pattern(8, 6)),
    ("code page 1251 password, test S-block", "Пароль123".encode("cp1251"), pattern(16, 3), 3, "",
     pattern(8, 92), gost_ref.TEST_ROWS, pattern(1, 7)),
    ("long password, long data", pattern(70, 4), pattern(32, 4), 20, "32", pattern(8, 93),
     gost_ref.DKE1_ROWS, pattern(1000, 8)),
    ("empty data", b"pw", pattern(32, 5), 2, "", pattern(8, 94), gost_ref.DKE1_ROWS, b""),
]


def main():
    print("# PBES2 with PBKDF2-HMAC-GOST 34.311 and GOST 28147 gamma with feedback; written by")
    print("# make_pbes2_vectors.py from the reference model. Iterations and KeyLength are decimal.")
    print()
    for name, password, salt, iterations, key_length, iv, rows, plain in CASES:
        key = pbkdf2(password, salt, iterations)
        cipher = gost_ref.cfb_encrypt(gost_ref.rows(rows), key, iv, plain)
        print("[%s]" % name)
        print("Password = %s" % password.hex().upper())
        print("Salt = %s" % salt.hex().upper())
        print("Iterations = %d" % iterations)
        if key_length:
            print("KeyLength = %s" % key_length)
        print("IV = %s" % iv.hex().upper())
        print("Sblock = %s" % "".join(rows))
        print("Plain = %s" % plain.hex().upper())
        print("Key = %s" % key.hex().upper())
        print("Cipher = %s" % cipher.hex().upper())
        print()


if __name__ == "__main__":
    main()
