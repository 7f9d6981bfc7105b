"""Slow reference model of PKCS#12 files with the national algorithms, written from the public
PKCS#12, PKCS#5 and PKCS#8 descriptions on top of gost_ref.py: the MAC key derivation (diversifier
byte 3, GOST 34.311 with the DKE No. 1 S-block), HMAC-GOST 34.311, PBKDF2 over it, GOST 28147 gamma
with feedback, a small DER reader, and a PFX reader that checks the MAC, decrypts the encrypted
contents and the shrouded keys and lists what the file holds. It shares no code with the libraries.

Run as a program:
  python3 pkcs12_ref.py read FILE PASSWORD
prints "key <PKCS#8 DER hex>", "cert <certificate DER hex>", "crl <hex>", "secret <hex>" and
"other <bag OID>" lines in file order, then "mac ok" or "mac none"; a failure exits with 1 and a
one-line reason on standard error.
  python3 pkcs12_ref.py write FILE PASSWORD ITERATIONS [key:HEX | cert:HEX | prf:none | prf:OID |
                                                      keys-by:HMAC[,HMAC...] | content-by:HMAC |
                                                      mac:none] ...
writes a protected file: the keys (PKCS#8 DER) as shrouded key bags in a data content, the
certificates in a PBES2-encrypted content, MAC data; salts and IVs are fixed patterns, so the same
arguments give the same file. The PBKDF2 parameters name HMAC-GOST 34.311 as their pseudo-random
function; prf:none leaves the function out and prf:OID names another one (with NULL parameters),
as other producers write them; the key is derived with HMAC-GOST 34.311 all the same, unless
keys-by: (for the shrouded keys) or content-by: (for the encrypted content) names the HMAC PBKDF2
really runs on: gost (the default), sha1 (the PKCS#5 default function) or sha256, the latter two
by Python's hashlib. keys-by: with a list names one function per key in file order, the last one
serving the keys after it. mac:none leaves the MAC data out, as producers of files that only
their encryption guards write them."""
import hashlib
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gost_ref  # noqa: E402

DEFAULT_SB = gost_ref.rows(gost_ref.DKE1_ROWS)
BLOCK = 32


def h(data, sb=DEFAULT_SB):
    return gost_ref.hash3411(sb, data)


def hmac(key, message, sb=DEFAULT_SB):
    if len(key) > BLOCK:
        key = h(key, sb)
    key = key + bytes(BLOCK - len(key))
    inner = h(bytes(b ^ 0x36 for b in key) + message, sb)
    return h(bytes(b ^ 0x5C for b in key) + inner, sb)


def pbkdf2(password, salt, iterations, length=32):
    out = b""
    block = 1
    while len(out) < length:
        u = hmac(password, salt + block.to_bytes(4, "big"))
        t = u
        for _ in range(iterations - 1):
            u = hmac(password, u)
            t = bytes(a ^ b for a, b in zip(t, u))
        out += t
        block += 1
    return out[:length]


def _fill(data):
    """The data repeated to the next multiple of the block length (unchanged when it already is)."""
    if len(data) % BLOCK == 0:
        return data
    n = BLOCK * ((len(data) + BLOCK - 1) // BLOCK)
    return (data * (n // len(data) + 1))[:n]


def bmp_password(text):
    return text.encode("utf-16-be") + b"\x00\x00"


def mac_key(bmp, salt, iterations):
    """PKCS#12 key derivation for the MAC: one hash value, ID byte 3."""
    a = h(bytes([3]) * BLOCK + _fill(salt) + _fill(bmp))
    for _ in range(iterations - 1):
        a = h(a)
    return a


def cfb_decrypt(sb, key, iv, data):
    register = iv
    out = b""
    for i in range(0, len(data), 8):
        c = data[i:i + 8]
        g = gost_ref.encrypt_block(sb, key, register)
        out += bytes(x ^ y for x, y in zip(c, g))
        register = c
    return out


# --- DER -------------------------------------------------------------------------------------

class Node:
    def __init__(self, tag, content, raw):
        self.tag = tag
        self.content = content
        self.raw = raw

    def children(self):
        out = []
        pos = 0
        while pos < len(self.content):
            node, pos = parse(self.content, pos)
            out.append(node)
        return out


def parse(data, pos=0):
    start = pos
    tag = data[pos]
    if tag & 0x1F == 0x1F:
        raise ValueError("high tag number")
    n = data[pos + 1]
    pos += 2
    if n & 0x80:
        k = n & 0x7F
        if k == 0 or k > 4:
            raise ValueError("bad length")
        n = int.from_bytes(data[pos:pos + k], "big")
        pos += k
    if pos + n > len(data):
        raise ValueError("truncated")
    return Node(tag, data[pos:pos + n], data[start:pos + n]), pos + n


def one(data):
    node, end = parse(data)
    return node


def oid_text(node):
    if node.tag != 0x06:
        raise ValueError("OID expected")
    arcs = []
    v = 0
    for b in node.content:
        v = (v << 7) | (b & 0x7F)
        if not b & 0x80:
            arcs.append(v)
            v = 0
    first = min(arcs[0] // 40, 2)
    return ".".join(str(a) for a in [first, arcs[0] - 40 * first] + arcs[1:])


def integer(node):
    if node.tag != 0x02:
        raise ValueError("INTEGER expected")
    return int.from_bytes(node.content, "big", signed=True)


def octets(node):
    if node.tag not in (0x04, 0x80):
        raise ValueError("OCTET STRING expected")
    return node.content


ID_DATA = "1.2.840.113549.1.7.1"
ID_ENCRYPTED_DATA = "1.2.840.113549.1.7.6"
ID_PBES2 = "1.2.840.113549.1.5.13"
ID_PBKDF2 = "1.2.840.113549.1.5.12"
ID_GOST34311 = "1.2.804.2.1.1.1.1.2.1"
ID_CFB = "1.2.804.2.1.1.1.1.1.1.3"
BAGS = "1.2.840.113549.1.12.10.1."
ID_X509_CERT = "1.2.840.113549.1.9.22.1"


def unpack_sblock(packed):
    values = []
    for b in packed:
        values += [b >> 4, b & 15]
    return [values[16 * k:16 * k + 16] for k in range(8)]


def pbes2_decrypt(alg, password, data):
    parts = alg.children()
    if oid_text(parts[0]) != ID_PBES2:
        raise ValueError("not PBES2")
    kdf, scheme = parts[1].children()
    kdf_oid, kdf_params = kdf.children()
    if oid_text(kdf_oid) != ID_PBKDF2:
        raise ValueError("not PBKDF2")
    p = kdf_params.children()
    salt = octets(p[0])
    iterations = integer(p[1])
    if iterations < 1 or iterations > 1000000:
        raise ValueError("iteration count")
    if len(p) == 4 and integer(p[2]) != 32:
        raise ValueError("key length")
    scheme_oid, scheme_params = scheme.children()
    if oid_text(scheme_oid) != ID_CFB:
        raise ValueError("not GOST 28147 gamma with feedback")
    iv, packed = scheme_params.children()
    key = pbkdf2(password, salt, iterations)
    return cfb_decrypt(unpack_sblock(octets(packed)), key, octets(iv), data)


def read_pfx(data, password):
    pfx = one(data).children()
    if integer(pfx[0]) != 3:
        raise ValueError("version")
    auth_type, auth_content = pfx[1].children()
    if oid_text(auth_type) != ID_DATA:
        raise ValueError("authSafe type")
    safe_der = octets(auth_content.children()[0])
    mac = "none"
    if len(pfx) == 3:
        mac_data = pfx[2].children()
        digest_info = mac_data[0].children()
        if oid_text(digest_info[0].children()[0]) != ID_GOST34311:
            raise ValueError("MAC digest")
        stored = octets(digest_info[1])
        salt = octets(mac_data[1])
        iterations = integer(mac_data[2]) if len(mac_data) == 3 else 1
        key = mac_key(bmp_password(password), salt, max(iterations, 1))
        if hmac(key, safe_der) != stored:
            raise ValueError("MAC mismatch")
        mac = "ok"
    text_password = password.encode("utf-8")
    out = []
    for info in one(safe_der).children():
        ctype, content = info.children()
        inner = content.children()[0]
        if oid_text(ctype) == ID_DATA:
            bags_der = octets(inner)
        elif oid_text(ctype) == ID_ENCRYPTED_DATA:
            eci = inner.children()[1].children()
            bags_der = pbes2_decrypt(eci[1], text_password, octets(eci[2]))
        else:
            raise ValueError("content type " + oid_text(ctype))
        walk_bags(one(bags_der), text_password, out)
    return out, mac


def walk_bags(safe_contents, text_password, out):
    for bag in safe_contents.children():
        parts = bag.children()
        bag_oid = oid_text(parts[0])
        value = parts[1].children()[0]
        kind = bag_oid[len(BAGS):] if bag_oid.startswith(BAGS) else ""
        if kind == "1":
            out.append(("key", value.raw))
        elif kind == "2":
            alg, enc = value.children()
            out.append(("key", one(pbes2_decrypt(alg, text_password, octets(enc))).raw))
        elif kind in ("3", "4"):
            cert_type, cert_value = value.children()
            out.append(("cert" if kind == "3" else "crl", octets(cert_value.children()[0])))
        elif kind == "5":
            out.append(("secret", value.raw))
        elif kind == "6":
            walk_bags(value, text_password, out)
        else:
            out.append(("other", bag_oid.encode()))


# --- writing --------------------------------------------------------------------------------

def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        head = bytes([tag, n])
    elif n < 0x100:
        head = bytes([tag, 0x81, n])
    elif n < 0x10000:
        head = bytes([tag, 0x82]) + n.to_bytes(2, "big")
    else:
        head = bytes([tag, 0x83]) + n.to_bytes(3, "big")
    return head + content


def oid(text):
    arcs = [int(a) for a in text.split(".")]
    out = [40 * arcs[0] + arcs[1]]
    for v in arcs[2:]:
        b = [v & 0x7F]
        v >>= 7
        while v:
            b.append(0x80 | (v & 0x7F))
            v >>= 7
        out += b[::-1]
    return tlv(0x06, bytes(out))


def der_int(v):
    return tlv(0x02, v.to_bytes((v.bit_length() + 8) // 8, "big", signed=True))


ID_HMAC_GOST = "1.2.804.2.1.1.1.1.1.2"
DKE1_PACKED = bytes.fromhex("".join(gost_ref.DKE1_ROWS))


def pattern(n, seed):
    return bytes((seed * 31 + 13 * i) & 0xFF for i in range(n))


def prf_field(prf):
    """The prf element of PBKDF2-params: HMAC-GOST 34.311 by default, nothing for "none"."""
    if prf == "none":
        return b""
    return tlv(0x30, oid(prf or ID_HMAC_GOST) + b"\x05\x00")


def derive(password, salt, iterations, by):
    """The 32-byte PBES2 key: PBKDF2 over HMAC-GOST 34.311, or over hashlib's HMAC-SHA1 or
    HMAC-SHA256 as producers that follow what they name (or the PKCS#5 default) derive it."""
    if by in (None, "gost"):
        return pbkdf2(password, salt, iterations)
    if by in ("sha1", "sha256"):
        return hashlib.pbkdf2_hmac(by, password, salt, iterations, 32)
    raise ValueError("unknown key derivation " + by)


def pbes2_encrypt(password, data, iterations, seed, prf=None, by=None):
    salt = pattern(32, seed)
    iv = pattern(8, seed + 100)
    kdf = tlv(0x30, oid(ID_PBKDF2) + tlv(0x30, tlv(0x04, salt) + der_int(iterations) + prf_field(prf)))
    scheme = tlv(0x30, oid(ID_CFB) + tlv(0x30, tlv(0x04, iv) + tlv(0x04, DKE1_PACKED)))
    alg = tlv(0x30, oid(ID_PBES2) + tlv(0x30, kdf + scheme))
    key = derive(password, salt, iterations, by)
    return alg, gost_ref.cfb_encrypt(DEFAULT_SB, key, iv, data)


def write_pfx(password, iterations, keys, certs, prf=None, keys_by=None, content_by=None, mac=True):
    text_password = password.encode("utf-8")
    keys_by = keys_by or [None]
    contents = b""
    if keys:
        bags = b""
        for i, key in enumerate(keys):
            by = keys_by[min(i, len(keys_by) - 1)]
            alg, enc = pbes2_encrypt(text_password, key, iterations, i + 1, prf, by)
            bags += tlv(0x30, oid(BAGS + "2") + tlv(0xA0, tlv(0x30, alg + tlv(0x04, enc))))
        contents += tlv(0x30, oid(ID_DATA) + tlv(0xA0, tlv(0x04, tlv(0x30, bags))))
    if certs:
        bags = b"".join(tlv(0x30, oid(BAGS + "3") + tlv(0xA0, tlv(0x30, oid(ID_X509_CERT) +
                                                                     tlv(0xA0, tlv(0x04, c))))) for c in certs)
        alg, enc = pbes2_encrypt(text_password, tlv(0x30, bags), iterations, 50, prf, content_by)
        eci = tlv(0x30, oid(ID_DATA) + alg + tlv(0x80, enc))
        contents += tlv(0x30, oid(ID_ENCRYPTED_DATA) + tlv(0xA0, tlv(0x30, der_int(0) + eci)))
    safe = tlv(0x30, contents)
    auth_safe = tlv(0x30, oid(ID_DATA) + tlv(0xA0, tlv(0x04, safe)))
    if not mac:
        return tlv(0x30, der_int(3) + auth_safe)
    salt = pattern(32, 77)
    mac = hmac(mac_key(bmp_password(password), salt, iterations), safe)
    mac_data = tlv(0x30, tlv(0x30, tlv(0x30, oid(ID_GOST34311) + b"\x05\x00") + tlv(0x04, mac)) +
                   tlv(0x04, salt) + der_int(iterations))
    return tlv(0x30, der_int(3) + auth_safe + mac_data)


def main(argv):
    if len(argv) >= 5 and argv[1] == "write":
        keys = [bytes.fromhex(a[4:]) for a in argv[5:] if a.startswith("key:")]
        certs = [bytes.fromhex(a[5:]) for a in argv[5:] if a.startswith("cert:")]
        prfs = [a[4:] for a in argv[5:] if a.startswith("prf:")]
        keys_by = [a[8:].split(",") for a in argv[5:] if a.startswith("keys-by:")]
        content_by = [a[11:] for a in argv[5:] if a.startswith("content-by:")]
        macs = [a[4:] for a in argv[5:] if a.startswith("mac:")]
        if macs and macs[-1] != "none":
            raise ValueError("unknown MAC option " + macs[-1])
        with open(argv[2], "wb") as f:
            f.write(write_pfx(argv[3], int(argv[4]), keys, certs, prfs[-1] if prfs else None,
                              keys_by[-1] if keys_by else None, content_by[-1] if content_by else None,
                              not macs))
        return 0
    if len(argv) != 4 or argv[1] != "read":
        sys.stderr.write("usage: pkcs12_ref.py read FILE PASSWORD | write FILE PASSWORD ITERATIONS ITEMS...\n")
        return 2
    with open(argv[2], "rb") as f:
        data = f.read()
    try:
        items, mac = read_pfx(data, argv[3])
    except (ValueError, IndexError) as e:
        sys.stderr.write("refused: %s\n" % e)
        return 1
    for kind, value in items:
        print("%s %s" % (kind, value.decode() if kind == "other" else value.hex().upper()))
    print("mac " + mac)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
