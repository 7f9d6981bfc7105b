#!/usr/bin/env python3
"""Writes default_key.vec: known answers of the wrappers' built-in default key (MAC and simple
replacement given no key) from the slow reference model in testsupport/tools/gost_ref.py.
Run: python3 make_default_key_vectors.py > default_key.vec"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testsupport/tools"))
import gost_ref as g  # noqa: E402

DKE1 = g.rows(g.DKE1_ROWS)
# The wrappers' built-in default key: data MACed or enciphered with no key of its own depends on it.
WRAPPER_KEY = bytes.fromhex("84B8135ECF3AB98431C653754927F3A74F5CC1453AB915E7AFD781F8FC6226CF")

g.self_check()
data = bytes((0x11 * i + 3) & 0xFF for i in range(21))
plain = bytes(range(0x40, 0x50))
print("# Wrappers' default key known answers from make_default_key_vectors.py (slow reference model;")
print("# default S-block DKE No. 1). Bytes in memory order.")
print()
print("[wrapper_mac]")
print("Name = twenty-one bytes, zero padded")
print(f"Data = {data.hex().upper()}")
print(f"Mac = {g.mac(DKE1, WRAPPER_KEY, data).hex().upper()}")
print()
print("[wrapper_cipher]")
print("Name = simple replacement, two blocks")
print(f"Plain = {plain.hex().upper()}")
print(f"Cipher = {g.encrypt_ecb(DKE1, WRAPPER_KEY, plain).hex().upper()}")
