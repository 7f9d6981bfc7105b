"""DER put together and taken apart by the fixture scripts beside this file: a TLV from its tag and
content, and the elements of a constructed TLV."""


def tlv(tag, content):
    n = len(content)
    if n < 0x80:
        return bytes([tag, n]) + content
    size = (n.bit_length() + 7) // 8
    return bytes([tag, 0x80 | size]) + n.to_bytes(size, "big") + content


def elements(der):
    """The (tag, whole TLV) elements inside one constructed TLV."""
    pos = 1
    first = der[pos]
    pos += 1
    if first & 0x80:
        pos += first & 0x7F
    out = []
    while pos < len(der):
        start = pos
        tag = der[pos]
        pos += 1
        length = der[pos]
        pos += 1
        if length & 0x80:
            size = length & 0x7F
            length = int.from_bytes(der[pos:pos + size], "big")
            pos += size
        pos += length
        out.append((tag, der[start:pos]))
    return out
