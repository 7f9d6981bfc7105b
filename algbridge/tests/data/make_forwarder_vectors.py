#!/usr/bin/env python3
"""Writes forwarders.vec: answers that each forwarder must give when it reaches the provider
function it names, from the slow reference model in testsupport/tools/gost_ref.py and the DSTU
4145-2002 worked example (public values, with the key-agreement public key derived from it).
Run: python3 make_forwarder_vectors.py > forwarders.vec"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../../testsupport/tools"))
import gost_ref as g  # noqa: E402

g.self_check()
TEST = g.rows(g.TEST_ROWS)
DKE1 = g.rows(g.DKE1_ROWS)
key = bytes.fromhex("52FBBA803B0A10B777B4F3AE904442017B1B8D74214FE8B28A0C4213D8C2A640")
key2 = bytes((0x5A + 11 * i) & 0xFF for i in range(32))
sync = bytes.fromhex("60AFDFF89D3E7A61")
plain = bytes.fromhex("2CD1839C4CDE1D02F5D84A2B52AFF15173C0E22B968B4F58")
start = bytes.fromhex("0102030405060708")
cfb = g.cfb_encrypt(TEST, key, sync, plain)

out = ["# Known answers of the forwarders, from make_forwarder_vectors.py. Bytes in memory order;",
       "# DSTU 4145 numbers most significant byte first.", ""]


def case(group, **fields):
    out.append(f"[{group}]")
    out.append(f"Name = {group}")
    for k, v in fields.items():
        out.append(f"{k} = {v.hex().upper() if isinstance(v, bytes) else v}")
    out.append("")


case("cipher", Sblock=g.sblock_bytes(TEST), Key=key, Key2=key2, Sync=sync, Plain=plain,
     Ecb=g.encrypt_ecb(TEST, key, plain), EcbKey2=g.encrypt_ecb(TEST, key2, plain),
     EcbDefaultSblock=g.encrypt_ecb(DKE1, key, plain), Gamma=g.gamma_encrypt(TEST, key, sync, plain),
     Cfb=cfb, CfbRegister=cfb[-8:], Mac=g.mac(TEST, key, plain), Start=start,
     MacFromStart=g.mac(TEST, key, plain, start))
data = bytes((3 * i + 1) & 0xFF for i in range(21))
case("mac", Sblock=g.sblock_bytes(TEST), Key=key, Key2=key2, Data=data, Mac=g.mac(TEST, key, data),
     MacKey2=g.mac(TEST, key2, data), MacDefaultSblock=g.mac(DKE1, key, data), Start=start,
     MacFromStart=g.mac(TEST, key, data, start))
message = b"Suppose the original message has length = 50 bytes"
hstart = bytes((0xC3 ^ (5 * i)) & 0xFF for i in range(32))
case("hash", Sblock=g.sblock_bytes(TEST), Data=message, Hash=g.hash3411(TEST, message), Start=hstart,
     HashFromStart=g.hash3411(TEST, message, hstart))

# The DSTU 4145-2002 worked example (m = 163, pentanomial 7 6 3, A = 1, its own base point).
qx = bytes.fromhex("057DE7FDE023FF929CB6AC785CE4B79CF64ABDC2DA")
qy = bytes.fromhex("03E85444324BCF06AD85ABF6AD7B5F34770532B9AA")
signed = b"data signed with the example key"
digest = g.hash3411(DKE1, signed)
case("dstu", M=163, K1=7, K2=6, K3=3, A=1, B=bytes.fromhex("05FF6108462A2DC8210AB403925E638A19C1455D21"),
     N=bytes.fromhex("0400000000000000000002BEC12BE2262D39BCF14D"),
     Px=bytes.fromhex("072D867F93A93AC27DF9FF01AFFE74885C8C540420"),
     Py=bytes.fromhex("00224A9C3947852B97C5599D5F4AB81122ADC3FD9B"),
     D=bytes.fromhex("0183F60FDF7951FF47D67193F8D073790C1C9B5A3E"), Qx=qx, Qy=qy,
     # Key agreement keeps d P (octet form): the negation of the signature key -d P, (x, x + y).
     AgreementQy=bytes(a ^ b for a, b in zip(qx, qy)),
     H=bytes.fromhex("09C9C44277910C9AAEE486883A2EB95B7180166DDF73532EEB76EDAEF52247FF"),
     Signature=bytes.fromhex("02100D86957331832B8E8C230F5BD6A332B3615ACA0274EA2C0CAA014A0D80A424F59ADE7A93068D08A7"),
     # Data signing hashes under the default S-block and signs the hash's bytes reversed.
     Data=signed, DataHashNumber=digest[::-1])
print("\n".join(out), end="")
