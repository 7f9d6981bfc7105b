"""Independent reader of the native key container stream, for the tests: derives the container key
from the password (code page 1251 bytes, GOST 34.311 hash), compares the key check value, deciphers
every enciphered item with GOST 28147 simple replacement, checks that every request and certificate
item is one whole DER element, rebuilds the plain sections and compares their GOST 28147 MAC with
the header's. Built on gost_ref's slow model; shares nothing with the libraries.

usage: nctx_ref.py FILE PASSWORD   (exit 0 when everything agrees)"""

import os
import struct
import sys
import zlib

import gost_ref as g

SB = g.rows(g.DKE1_ROWS)  # the providers' default S-block
DEFAULT_PASSWORD = "Wm3rPq8ZcLsN0vYb5dHfK2aT9xJgE7uBoR4yC6nMiVk="
_DEC = list(range(8)) + list(range(7, -1, -1)) * 3


def decrypt_block(key, block):
    k = g._key_words(key)
    n1 = int.from_bytes(block[:4], "little")
    n2 = int.from_bytes(block[4:], "little")
    for i, ki in enumerate(_DEC):
        s = g._f(SB, (n1 + k[ki]) & g.M32)
        if i == 31:
            n2 ^= s
        else:
            n1, n2 = n2 ^ s, n1
    return n1.to_bytes(4, "little") + n2.to_bytes(4, "little")


def decrypt(key, data):
    assert len(data) % 8 == 0
    return b"".join(decrypt_block(key, data[i:i + 8]) for i in range(0, len(data), 8))


class Reader:
    def __init__(self, data, pos, key):
        self.d, self.p, self.key, self.plain = data, pos, key, bytearray()
        self.keys = 0
        self.objects = {3: 0, 4: 0}

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError("short stream")
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def copy(self, n):
        b = self.take(n)
        self.plain += b
        return b

    def u8(self):
        return self.copy(1)[0]

    def u16(self):
        return struct.unpack("<H", self.copy(2))[0]

    def small_item(self):
        self.copy(self.u8())

    def sblock(self, enciphered):
        self.small_item()  # identifier
        n = self.take(1)[0]
        body = self.take(n)
        self.plain.append(n)
        self.plain += decrypt(self.key, body) if enciphered and n else body

    def params(self, sblock_enciphered):
        word = self.u16()
        if word & 0x1000:
            self.sblock(sblock_enciphered)
        cls = word & 0x0F00
        if cls == 0x400:
            if word & 0x10:
                for _ in range(5):
                    self.u16()
                self.small_item()
                self.small_item()
            if word & 0x20:
                self.small_item()
        elif cls == 0x800:
            self.u16()
        return word

    def private_key(self):
        f = self.take(1)[0]
        self.plain.append(f & 0x7F)
        size = struct.unpack("<I", self.take(4))[0] if f & 0x20 else self.take(1)[0]
        self.plain += struct.pack("<I", size) if f & 0x20 else bytes([size])
        if f & 0x80:
            body = decrypt(self.key, self.take((size + 7) & ~7))[:size]
        else:
            body = self.take(size)
        self.plain += body
        self.keys += 1
        if f & 0x01:
            self.params(bool(f & 0x08))
        if f & 0x02:
            self.small_item()
        if f & 0x04:
            self.copy(struct.unpack("<I", self.copy(4))[0] if f & 0x20 else self.u8())
        if f & 0x40:
            self.copy(6)

    def item_list(self, expected):
        t = self.u8()
        if t != expected:
            raise ValueError("list type %d in the section of type %d" % (t, expected))
        for _ in range(self.u16()):
            if t in (1, 2, 6, 7):
                self.private_key()
            elif t == 5:
                self.sblock(True)
            elif t in (3, 4):
                self.der_item(t)
            else:
                self.copy(struct.unpack("<I", self.copy(4))[0])

    def der_item(self, t):
        # A request (context) or certificate: a 32-bit size and exactly one DER SEQUENCE, stored
        # plain and covered by the MAC.
        der = self.copy(struct.unpack("<I", self.copy(4))[0])
        if len(der) < 2 or der[0] != 0x30:
            raise ValueError("list %d: an item is not a DER SEQUENCE" % t)
        n, head = der[1], 2
        if n & 0x80:
            width = n & 0x7F
            if width == 0 or width > 4 or len(der) < 2 + width:
                raise ValueError("list %d: bad DER length" % t)
            n, head = int.from_bytes(der[2:2 + width], "big"), 2 + width
        if head + n != len(der):
            raise ValueError("list %d: DER length %d in an item of %d bytes" % (t, head + n, len(der)))
        self.objects[t] += 1


def check(path, password):
    data = open(path, "rb").read()
    magic, hsize, _, flags = struct.unpack_from("<IHHI", data, 0)
    if magic != 0x43554B43 or hsize != 36 or zlib.crc32(data[:32], 1) != struct.unpack_from("<I", data, 32)[0]:
        return "not a native container header"
    mac, check_value = data[20:28], struct.unpack_from("<I", data, 28)[0]
    key = g.hash3411(g.rows(g.DKE1_ROWS), password or DEFAULT_PASSWORD.encode("cp1251"))
    if check_value and zlib.crc32(key, 1) != check_value:
        return "key check value differs: wrong password"
    r = Reader(data, 36, key)
    if flags & 0x1:
        r.params(False)
    if flags & 0x2:
        r.params(True)
    if flags & 0x4:
        r.sblock(True)
    for bit, t in ((0x8, 1), (0x10, 2), (0x20, 6), (0x40, 3), (0x80, 4), (0x100, 5), (0x200, 7)):
        if flags & bit:
            r.item_list(t)
    if r.p != len(data):
        return "bytes after the last section"
    if g.mac(SB, key, bytes(r.plain)) != mac:
        return "MAC of the plain sections differs"
    print("ok: %d keys, %d requests, %d certificates, %d plain bytes"
          % (r.keys, r.objects[3], r.objects[4], len(r.plain)))
    return None


if __name__ == "__main__":
    # The password as code page 1251 bytes: typed in UTF-8, or passed as 1251 bytes already.
    raw = os.fsencode(sys.argv[2]) if len(sys.argv) > 2 else b""
    try:
        raw = raw.decode("utf-8").encode("cp1251")
    except (UnicodeDecodeError, UnicodeEncodeError):
        pass
    problem = check(sys.argv[1], raw)
    if problem:
        print(problem)
        sys.exit(1)
