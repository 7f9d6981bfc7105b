#!/usr/bin/env python3
"""Writes two signed certificates that the openssl command line does not make by itself, from a v1
certificate it issued (no version field, no extensions): x509_v3_without_extensions.der (the
version [0] INTEGER 2 and no extension field) and x509_v3_empty_extensions.der (the same with an
empty extension list, [3] { SEQUENCE {} }). Each TBSCertificate is signed again by openssl with the
issuer's key; Python only puts the DER together.
Run: python3 make_certificate_shapes.py V1_CERT.der ISSUER_KEY.pem"""
import subprocess
import sys
import tempfile

from der_tlv import elements, tlv


def sign(tbs, key):
    with tempfile.NamedTemporaryFile() as data:
        data.write(tbs)
        data.flush()
        return subprocess.run(["openssl", "dgst", "-sha256", "-sign", key, data.name],
                              check=True, capture_output=True).stdout


def main(cert_path, key):
    with open(cert_path, "rb") as f:
        tbs, algorithm, _ = elements(f.read())
    fields = b"".join(e for _, e in elements(tbs[1]))
    if elements(tbs[1])[0][0] == 0xA0:
        raise SystemExit("the certificate already has a version field")
    version = tlv(0xA0, tlv(0x02, b"\x02"))
    shapes = {
        "x509_v3_without_extensions.der": tlv(0x30, version + fields),
        "x509_v3_empty_extensions.der": tlv(0x30, version + fields + tlv(0xA3, tlv(0x30, b""))),
    }
    for name, new_tbs in shapes.items():
        signature = tlv(0x03, b"\x00" + sign(new_tbs, key))
        with open(name, "wb") as f:
            f.write(tlv(0x30, new_tbs + algorithm[1] + signature))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
