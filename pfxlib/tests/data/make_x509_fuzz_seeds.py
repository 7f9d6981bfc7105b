#!/usr/bin/env python3
"""Writes two seeds of the X.509 fuzz target that reach refusals of hostile nesting and cut DER:
nested_certificate_values.der, a certificate holding in a subject directory attributes extension
a certificate-values attribute with a certificate that holds the next one the same way, 40 deep
around certificate.der (past the bound on certificates read inside one another), and
issuer_serial_cut_octets.der, an issuer-serial whose issuer is an OCTET STRING of cut DER.
Python only puts the DER together; the certificates' signatures are the fixture's.
Run: python3 make_x509_fuzz_seeds.py certificate.der OUT_DIR"""
import os
import sys

from der_tlv import elements, tlv


CERT_VALUES = bytes.fromhex("060B2A864886F70D0109100217")
SUBJECT_DIRECTORY_ATTRIBUTES = bytes.fromhex("0603551D09")


def holding(head, signature, inner):
    attribute = tlv(0x30, CERT_VALUES + tlv(0x31, tlv(0x30, inner)))
    extension = tlv(0x30, SUBJECT_DIRECTORY_ATTRIBUTES + tlv(0x04, tlv(0x30, attribute)))
    return tlv(0x30, tlv(0x30, head + tlv(0xA3, tlv(0x30, extension))) + signature)


def main():
    cert = open(sys.argv[1], "rb").read()
    outer = [whole for _, whole in elements(cert)]
    head = b"".join(whole for _, whole in elements(outer[0])[:7])
    signature = outer[1] + outer[2]
    nested = cert
    for _ in range(40):
        nested = holding(head, signature, nested)
    with open(os.path.join(sys.argv[2], "nested_certificate_values.der"), "wb") as f:
        f.write(nested)
    with open(os.path.join(sys.argv[2], "issuer_serial_cut_octets.der"), "wb") as f:
        f.write(tlv(0x30, tlv(0x04, bytes.fromhex("308201")) + bytes.fromhex("020101")))


main()
