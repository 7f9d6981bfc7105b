#!/usr/bin/env python3
"""Writes user_ids.vec: known answers of user identifiers, text identifiers and public-key hashes
of PKI objects, from the slow reference model in testsupport/tools/gost_ref.py.
Entries are the code page 1251 texts of a subject's entries (or of the values a profile's mask
names), one per line. Run: python3 make_user_ids.py > user_ids.vec"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testsupport/tools"))
import gost_ref as g  # noqa: E402

DKE1 = g.rows(g.DKE1_ROWS)
# The container format's built-in default key, which also keys user identifiers.
CONTAINER_KEY = bytes.fromhex("1EBC7BE7D6FA2F7E6B75572CE81E9B3BA315CEA8F4C7CFDC1494590A9FBC1FC4")

out = ["# User identifiers, text identifiers and public-key hashes from make_user_ids.py (slow",
       "# reference model of GOST 28147 and GOST 34.311; default S-block DKE No. 1). Mac, Id and Hash",
       "# are in memory order; Entries are code page 1251 texts, one per line.", ""]


def cp(text):
    return text.encode("cp1251")


def norm(text):
    return text.upper().strip(" \t")


def user_id(texts):
    """Upper-cased, trimmed, taken once, in byte order, MACed one after another."""
    data = b"".join(sorted({cp(norm(t)) for t in texts}))
    return g.mac(DKE1, CONTAINER_KEY, data)


def case(group, name, **fields):
    out.append(f"[{group}]")
    out.append(f"Name = {name}")
    for k, v in fields.items():
        out.append(f"{k} = {v.hex().upper() if isinstance(v, bytes) else v}")
    out.append("")


SUBJECTS = [
    ("latin subject", ["Ivan Petrenko", "Kvo Test Org", "Research", "Kyiv"]),
    ("cyrillic subject", ["Іван Петренко", "ТОВ \"Ромашка\"", "Відділ їжі", "Київ", "1234567890"]),
    ("repeated entry", ["Kyiv", " kyiv\t", "Org"]),
    ("one short entry", ["Ab"]),
]
for name, entries in SUBJECTS:
    case("user_id_subject", name, Entries=b"\n".join(cp(e) for e in entries), Mac=user_id(entries))

# A profile's caption (upper-cased) and the values its mask names: serialNumber, then CN.
caption = "Сотрудник юр. лица"
values = ["  3322110099 ", "Олена Коваль"]
case("user_id_profile", "caption and mask", Caption=cp(caption), Serial=cp(values[0]), CN=cp(values[1]),
     Mac=user_id([caption] + values))

for name, text in (("profile oid", "1.3.6.1.4.1.7845.2.1.12.3"), ("cyrillic word", "Ключ связи")):
    case("id_from_text", name, Text=cp(text), Id=g.mac(DKE1, CONTAINER_KEY, cp(text)))

bits = bytes((0x21 + 11 * i) & 0xFF for i in range(65))
case("pubkey_hash", "65-byte key", Bits=bits, Hash=g.hash3411(DKE1, bits),
     Imit=g.mac(DKE1, (bits + bytes(32))[:32], bits))

g.self_check()
print("\n".join(out), end="")
