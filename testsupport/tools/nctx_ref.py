"""Independent reader and writer of the native key container stream, for the tests.

The reader derives the container key from the password (code page 1251 bytes, GOST 34.311 hash),
compares the key check value, deciphers every enciphered item with GOST 28147 simple replacement,
checks that every request and certificate item is one whole DER element, rebuilds the plain
sections and compares their GOST 28147 MAC with the header's.

The writer makes a container from a description (JSON: the password, the container UID, the
default signature parameters and S-block, the keys with their public keys and parameters, the
S-block items, request and certificate files): it packs the S-blocks and makes their identifiers,
makes each key's identifier from its public key, enciphers key bytes and S-blocks, and computes the
MAC, key check value and header CRC itself.

Built on gost_ref's slow model; shares nothing with the libraries.

usage: nctx_ref.py FILE PASSWORD                       (exit 0 when everything agrees)
       nctx_ref.py --write DESCRIPTION.json OUT [PASSWORD]
                                   (PASSWORD, when given, replaces the description's)"""

import json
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


# Header flag word: a bit per section present, then the stream's state.
SIGN_PARS, SBLOCK = 0x1, 0x4
LIST_BITS = {1: 0x8, 2: 0x10, 6: 0x20, 3: 0x40, 4: 0x80, 5: 0x100, 7: 0x200}
ENCODED, NATIVE = 0x1000, 0x2000
# Private key flag byte.
K_PARAMS, K_ID, K_PUBLIC, K_KEY_AGREEMENT, K_PRIMARY, K_LONG, K_ENCIPHERED = 1, 2, 4, 8, 0x10, 0x20, 0x80
# Parameter word: the parameters carry an S-block.
W_SBLOCK = 0x1000


def encrypt(key, data):
    return g.encrypt_ecb(SB, key, data)


class Writer:
    """Writes the stream's sections; plain collects what the MAC covers (as the reader rebuilds
    it: key bytes and S-blocks deciphered, a key's enciphered bit cleared)."""

    def __init__(self, key):
        self.key, self.out, self.plain = key, bytearray(), bytearray()

    def both(self, b):
        self.out += b
        self.plain += b

    def small_item(self, b):
        if len(b) > 255:
            raise ValueError("a small item holds at most 255 bytes")
        self.both(bytes([len(b)]) + b)

    def sblock(self, rows, enciphered):
        packed = sblock_packed(rows)
        self.small_item(sblock_id(packed))
        self.out.append(len(packed))
        self.plain.append(len(packed))
        self.out += encrypt(self.key, packed) if enciphered else packed
        self.plain += packed

    def params(self, p, sblock_enciphered):
        word = int(p["word"], 0)
        if word & 0xF000 or (word & 0x0F00) != 0x400 or word & 0x30:
            raise ValueError("the model writes DSTU 4145 parameters of a standard curve only")
        if "sblock" in p:
            word |= W_SBLOCK
        self.both(struct.pack("<H", word))
        if "sblock" in p:
            self.sblock(p["sblock"], sblock_enciphered)

    def private_key(self, k):
        body, public = bytes.fromhex(k["private"]), bytes.fromhex(k["public"])
        agreement = bool(k.get("key_agreement"))
        f = K_PRIMARY | K_ID | K_PUBLIC | (K_KEY_AGREEMENT if agreement else 0)
        f |= K_PARAMS if "params" in k else 0
        f |= K_LONG if max(len(body), len(public)) > 255 else 0
        self.out.append(f | K_ENCIPHERED)
        self.plain.append(f)
        size = struct.pack("<I", len(body)) if f & K_LONG else bytes([len(body)])
        self.both(size)
        self.out += encrypt(self.key, body + bytes((-len(body)) % 8))
        self.plain += body
        if "params" in k:
            self.params(k["params"], agreement)
        own = k.get("params", {}).get("sblock")
        self.small_item(key_id(public, g.rows(own) if own else SB))
        self.both((struct.pack("<I", len(public)) if f & K_LONG else bytes([len(public)])) + public)

    def item_list(self, t, items, folder):
        self.both(bytes([t]) + struct.pack("<H", len(items)))
        for item in items:
            if t in (1, 2, 6, 7):
                self.private_key(item)
            elif t == 5:
                self.sblock(item, True)
            else:
                with open(os.path.join(folder, item), "rb") as f:
                    der = f.read()
                self.both(struct.pack("<I", len(der)) + der)


def sblock_packed(rows):
    """The 64-byte stored form of an S-block given as 8 rows of 16 hex digits: two entries a
    byte, the first in the high half."""
    e = g.sblock_bytes(g.rows(rows))
    return bytes((e[i] << 4) | e[i + 1] for i in range(0, 128, 2))


def sblock_id(packed):
    # A MAC keyed with the packed form's first 32 bytes, over all of it.
    return g.mac(SB, packed[:32], packed)


def key_id(public, sb):
    # The hash of the public key as a DER OCTET STRING, under the S-block of the key's parameters.
    n = len(public)
    head = bytes([0x04, n]) if n < 0x80 else bytes([0x04, 0x81, n]) if n < 0x100 else None
    if head is None:
        raise ValueError("public key too long for the model")
    return g.hash3411(sb, head + public)


def password_bytes(arg):
    """A password from the command line as code page 1251 bytes: typed in UTF-8, or passed as
    1251 bytes already."""
    raw = os.fsencode(arg)
    try:
        return raw.decode("utf-8").encode("cp1251")
    except (UnicodeDecodeError, UnicodeEncodeError):
        return raw


def write(description_path, password=None):
    """The container's bytes; password (code page 1251 bytes), when given, replaces the
    description's."""
    with open(description_path, encoding="utf-8") as f:
        d = json.load(f)
    folder = os.path.dirname(os.path.abspath(description_path))
    if password is None:
        password = d["password"].encode("cp1251")
    key = g.hash3411(SB, password)
    w = Writer(key)
    flags = ENCODED | (NATIVE if d.get("native", False) else 0)
    if "sign_params" in d:
        flags |= SIGN_PARS
        w.params(d["sign_params"], False)
    if "sblock" in d:
        flags |= SBLOCK
        w.sblock(d["sblock"], True)
    for t, name in ((1, "new_keys"), (2, "keys"), (6, "storage_keys"), (3, "requests"),
                    (4, "certificates"), (5, "sblocks"), (7, "previous_key_agreement_keys")):
        if d.get(name):
            flags |= LIST_BITS[t]
            w.item_list(t, d[name], folder)
    uid = bytes.fromhex(d["uid"])
    if len(uid) != 8:
        raise ValueError("the container UID is 8 bytes")
    head = struct.pack("<IHHI", 0x43554B43, 36, 0, flags) + uid + g.mac(SB, key, bytes(w.plain))
    head += struct.pack("<I", zlib.crc32(key, 1))
    head += struct.pack("<I", zlib.crc32(head, 1))
    return head + bytes(w.out)


if __name__ == "__main__" and len(sys.argv) > 1 and sys.argv[1] == "--write":
    data = write(sys.argv[2], password_bytes(sys.argv[4]) if len(sys.argv) > 4 else None)
    with open(sys.argv[3], "wb") as f:
        f.write(data)
    sys.exit(0)

if __name__ == "__main__":
    problem = check(sys.argv[1], password_bytes(sys.argv[2]) if len(sys.argv) > 2 else b"")
    if problem:
        print(problem)
        sys.exit(1)
