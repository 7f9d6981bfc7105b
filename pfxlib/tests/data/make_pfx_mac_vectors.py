#!/usr/bin/env python3
"""Writes pfx_mac.vec: the PKCS#12 MAC key derivation (ID byte 3, GOST 34.311 with the DKE No. 1
S-block, 32-byte blocks) and HMAC-GOST 34.311 over data under that key, computed with the reference
model in testsupport/tools/pkcs12_ref.py, which shares no code with the libraries.
Run: python3 make_pfx_mac_vectors.py > pfx_mac.vec"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "testsupport", "tools"))
import pkcs12_ref  # noqa: E402


def pattern(n, seed):
    return bytes((seed + 11 * i + (i >> 2)) & 0xFF for i in range(n))


CASES = [
    # name, password (text), salt, iterations, data
    ("ascii password, 32-byte salt", "test", pattern(32, 1), 10, pattern(100, 2)),
    ("empty password", "", pattern(32, 3), 2, pattern(33, 4)),
    ("20-byte salt is filled to 32", "secret", pattern(20, 5), 3, pattern(1, 6)),
    ("64-byte salt is used unchanged", "secret", pattern(64, 7), 1, pattern(64, 8)),
    ("empty salt", "pw", b"", 1, pattern(31, 9)),
    ("Cyrillic password of 17 units", "Пароль для ключа!", pattern(32, 10), 5, pattern(257, 11)),
    ("long password beyond one block", "x" * 40, pattern(8, 12), 1, pattern(5, 13)),
]


def main():
    print("# PKCS#12 MAC over GOST 34.311: Password is the BMP form (UTF-16 big-endian and two zero")
    print("# bytes); written by make_pfx_mac_vectors.py from the reference model. Iterations decimal.")
    print()
    for name, text, salt, iterations, data in CASES:
        bmp = pkcs12_ref.bmp_password(text)
        key = pkcs12_ref.mac_key(bmp, salt, iterations)
        print("[%s]" % name)
        print("Password = %s" % bmp.hex().upper())
        print("Salt = %s" % salt.hex().upper())
        print("Iterations = %d" % iterations)
        print("Data = %s" % data.hex().upper())
        print("Key = %s" % key.hex().upper())
        print("Mac = %s" % pkcs12_ref.hmac(key, data).hex().upper())
        print()


if __name__ == "__main__":
    main()
