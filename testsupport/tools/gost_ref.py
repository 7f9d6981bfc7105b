"""Slow reference model of GOST 28147-89 (32-round simple replacement, 16-round MAC with zero
padding) and of the GOST 34.311-95 hash, written from the standards' descriptions for making
known-answer vectors. It shares no code or tables with the libraries; run it directly to check it
against the hash standard's published examples."""

M32 = 0xFFFFFFFF

# S-block of the hash standard's test parameter set (published with the standard), row k
# substituting bits 4k..4k+3, entry j written as the j-th hex digit.
TEST_ROWS = ["4A92D80E6B1C7F53", "EB4C6DFA23810759", "581DA342EFC7609B", "7DA1089FE46CB253",
             "6C715FD84A9E03B2", "4BA0721D36859CFE", "DB413F590AE7682C", "1FD057A4923E6B8C"]
# The published Ukrainian S-block DKE No. 1 in the same layout.
DKE1_ROWS = ["A9D6EB45F13C7082", "80C4967B231F5EAD", "F658EBA4C037291D", "38D96BF025CA4E17",
             "F8E9720DC615B43A", "28975F0BC1DEA364", "38B564EA2C179FD0", "123E6DB8FAC57904"]


def rows(text_rows):
    return [[int(c, 16) for c in r] for r in text_rows]


def sblock_bytes(sb):
    """The 128-byte form: one entry a byte, row 0 first."""
    return bytes(v for r in sb for v in r)


def _f(sb, x):
    y = 0
    for k in range(8):
        y |= sb[k][(x >> (4 * k)) & 15] << (4 * k)
    return ((y << 11) | (y >> 21)) & M32


def _key_words(key):
    return [int.from_bytes(key[4 * i:4 * i + 4], "little") for i in range(8)]


_ENC = list(range(8)) * 3 + list(range(7, -1, -1))


def encrypt_block(sb, key, block):
    """One 8-byte block (two little-endian words N1, N2) under the 32-byte key; the last of the
    32 rounds does not exchange the halves."""
    k = _key_words(key)
    n1 = int.from_bytes(block[:4], "little")
    n2 = int.from_bytes(block[4:], "little")
    for i, ki in enumerate(_ENC):
        s = _f(sb, (n1 + k[ki]) & M32)
        if i == 31:
            n2 ^= s
        else:
            n1, n2 = n2 ^ s, n1
    return n1.to_bytes(4, "little") + n2.to_bytes(4, "little")


def encrypt_ecb(sb, key, data):
    assert len(data) % 8 == 0
    return b"".join(encrypt_block(sb, key, data[i:i + 8]) for i in range(0, len(data), 8))


def gamma_encrypt(sb, key, sync, data):
    """Gamma (counter) mode from the synchronisation value: the counters start as the encrypted
    value; before each block N3 += 0x01010101 (mod 2^32) and N4 += 0x01010104 (mod 2^32 - 1), and
    the block's gamma is the encryption of (N3, N4). A partial last block uses the gamma's first
    bytes."""
    y = encrypt_block(sb, key, sync)
    n3 = int.from_bytes(y[:4], "little")
    n4 = int.from_bytes(y[4:], "little")
    out = b""
    for i in range(0, len(data), 8):
        n3 = (n3 + 0x01010101) & M32
        n4 = n4 + 0x01010104
        if n4 > M32:
            n4 -= M32
        g = encrypt_block(sb, key, n3.to_bytes(4, "little") + n4.to_bytes(4, "little"))
        out += _xor(data[i:i + 8], g)
    return out


def cfb_encrypt(sb, key, sync, data):
    """Gamma with feedback: each block is XORed with the encryption of the previous cipher block
    (the synchronisation value before the first)."""
    register = sync
    out = b""
    for i in range(0, len(data), 8):
        c = _xor(data[i:i + 8], encrypt_block(sb, key, register))
        out += c
        register = c
    return out


def mac(sb, key, data, start=bytes(8)):
    """The MAC of the data padded with zero bytes to whole blocks: per block, XOR it into the value,
    then 16 rounds (keys K0..K7 twice), exchanging the halves every round."""
    data = data + bytes((-len(data)) % 8)
    k = _key_words(key)
    n1 = int.from_bytes(start[:4], "little")
    n2 = int.from_bytes(start[4:], "little")
    for b in range(0, len(data), 8):
        n1 ^= int.from_bytes(data[b:b + 4], "little")
        n2 ^= int.from_bytes(data[b + 4:b + 8], "little")
        for r in range(16):
            n1, n2 = n2 ^ _f(sb, (n1 + k[r % 8]) & M32), n1
    return n1.to_bytes(4, "little") + n2.to_bytes(4, "little")


def _xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


# 256-bit values are held as 32 bytes, least significant byte first.
def _a(y):
    # A(y4 || y3 || y2 || y1) = (y1 xor y2) || y4 || y3 || y2, y1 the lowest 64 bits.
    return y[8:16] + y[16:24] + y[24:32] + _xor(y[0:8], y[8:16])


def _p(y):
    # Byte i + 1 + 4(k - 1) of the result is byte 8i + k of the input (i = 0..3, k = 1..8).
    out = bytearray(32)
    for i in range(4):
        for k in range(1, 9):
            out[i + 4 * (k - 1)] = y[8 * i + k - 1]
    return bytes(out)


_C3 = bytes.fromhex("ff00ffff000000ffff0000ff00ffff0000ff00ff00ff00ffff00ff00ff00ff00")[::-1]


def _psi(y):
    # psi(y16 || ... || y1) = (y1 xor y2 xor y3 xor y4 xor y13 xor y16) || y16 || ... || y2.
    w = [y[2 * i:2 * i + 2] for i in range(16)]
    t = w[0]
    for j in (1, 2, 3, 12, 15):
        t = _xor(t, w[j])
    return b"".join(w[1:]) + t


def _step(sb, h, m):
    keys = [_p(_xor(h, m))]
    u, v = h, m
    for c in (bytes(32), _C3, bytes(32)):
        u = _xor(_a(u), c)
        v = _a(_a(v))
        keys.append(_p(_xor(u, v)))
    s = b"".join(encrypt_block(sb, keys[i], h[8 * i:8 * i + 8]) for i in range(4))
    x = s
    for _ in range(12):
        x = _psi(x)
    x = _xor(h, _psi(_xor(m, x)))
    for _ in range(61):
        x = _psi(x)
    return x


def hash3411(sb, data, start=bytes(32)):
    """The 32-byte hash in output order (H least significant byte first) of non-empty data."""
    h = start
    total = 0
    for i in range(0, len(data), 32):
        block = data[i:i + 32]
        block = block + bytes(32 - len(block))
        total = (total + int.from_bytes(block, "little")) % (1 << 256)
        h = _step(sb, h, block)
    h = _step(sb, h, (8 * len(data)).to_bytes(32, "little"))
    return _step(sb, h, total.to_bytes(32, "little"))


def self_check():
    """The hash standard's published answers for its test parameter set."""
    for table in (TEST_ROWS, DKE1_ROWS):
        assert all(sorted(r) == list(range(16)) for r in rows(table)), "S-block rows are permutations"
    sb = rows(TEST_ROWS)
    for message, expected in [
        (b"abc", "F3134348C44FB1B2A277729E2285EBB5CB5E0F29C975BC753B70497C06A4D51D"),
        (b"This is message, length=32 bytes", "B1C466D37519B82E8319819FF32595E047A28CB6F83EFF1C6916A815A637FFFA"),
        (b"Suppose the original message has length = 50 bytes",
         "471ABA57A60A770D3A76130635C1FBEA4EF14DE51F78B4AE57DD893B62F55208"),
        (b"U" * 128, "53A3A3ED25180CEF0C1D85A074273E551C25660A87062A52D926A9E8FE5733A4"),
    ]:
        assert hash3411(sb, message).hex().upper() == expected, message


if __name__ == "__main__":
    self_check()
    print("reference model agrees with the published hash answers")
