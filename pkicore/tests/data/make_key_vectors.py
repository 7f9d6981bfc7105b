#!/usr/bin/env python3
"""Writes key_defaults.vec: known answers of the key layer's format constants (the built-in
default container key and key-derivation password) and of identifiers, from the slow reference
model in testsupport/tools/gost_ref.py.
Run: python3 make_key_vectors.py > key_defaults.vec"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testsupport/tools"))
import gost_ref as g  # noqa: E402

DKE1 = g.rows(g.DKE1_ROWS)
TEST = g.rows(g.TEST_ROWS)
# The container format's built-in values: every build that reads the same files carries them.
CONTAINER_KEY = bytes.fromhex("1EBC7BE7D6FA2F7E6B75572CE81E9B3BA315CEA8F4C7CFDC1494590A9FBC1FC4")
KEY_PASSWORD = b"906150738"

out = ["# Key layer known answers from make_key_vectors.py (slow reference model of GOST 28147 and",
       "# GOST 34.311; default S-block DKE No. 1). Mac and Hash are in memory order.", ""]


def case(group, name, **fields):
    out.append(f"[{group}]")
    out.append(f"Name = {name}")
    for k, v in fields.items():
        out.append(f"{k} = {v.hex().upper() if isinstance(v, bytes) else v}")
    out.append("")


# An identifier made as a MAC: keyed with the data's first 32 bytes (zero-padded), over all of it.
for name, n in (("shorter than a key", 5), ("exactly a key", 32), ("longer than a key", 40)):
    data = bytes((0x30 + 3 * i) & 0xFF for i in range(n))
    key = (data + bytes(32))[:32]
    case("identifier_mac", name, Data=data, Mac=g.mac(DKE1, key, data))

# A public key's identifier: the hash of the DER OCTET STRING around the key.
for name, n, sb in (("short length", 33, None), ("long length", 200, None), ("given S-block", 33, TEST)):
    key = bytes((7 * i) & 0xFF for i in range(n))
    der = bytes([0x04, n]) if n < 0x80 else bytes([0x04, 0x81, n])
    fields = {"Key": key}
    if sb is not None:
        fields["Sblock"] = g.sblock_bytes(sb)
    fields["Hash"] = g.hash3411(sb if sb is not None else DKE1, der + key)
    case("public_key_hash", name, **fields)

# Items enciphered and MACed under no key of their own use the built-in container key.
plain = bytes(range(0x10, 0x20))
case("container_key", "two blocks", Plain=plain, Cipher=g.encrypt_ecb(DKE1, CONTAINER_KEY, plain))
item = bytes((0xA0 + 5 * i) & 0xFF for i in range(20))
case("item_mac", "twenty bytes", Item=item, Mac=g.mac(DKE1, CONTAINER_KEY, bytes([len(item)]) + item))

# A null password stands for the built-in one: the key is the hash of its text.
case("key_password", "built-in password", Password=KEY_PASSWORD.decode(), Key=g.hash3411(DKE1, KEY_PASSWORD))

g.self_check()
print("\n".join(out), end="")
