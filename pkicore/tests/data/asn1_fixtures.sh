#!/bin/sh
# Makes the ASN.1 value fixtures under asn1/ with the openssl command line (run from tests/data).
set -e
cd "$(dirname "$0")/asn1"
gen() { openssl asn1parse -genstr "$2" -out "$1" > /dev/null; }
gen int_256.der 'INTEGER:256'
gen int_neg5.der 'INTEGER:-5'
gen int_u64.der 'INTEGER:0x0102030405060708'
gen int_80bit.der 'INTEGER:0x0102030405060708090A'
gen octet_010203.der 'FORMAT:HEX,OCTETSTRING:010203'
gen octet_20.der 'FORMAT:HEX,OCTETSTRING:000102030405060708090A0B0C0D0E0F10111213'
gen bits_0_31.der 'FORMAT:BITLIST,BITSTRING:0,31'
gen utc_2049.der 'UTCTIME:491231235959Z'
gen gen_2024.der 'GENERALIZEDTIME:20240605103000Z'
head -c 3 int_u64.der > int_truncated.der
: > empty.der
# PEM armour around the openssl-made DER under the label the tests' PEM class names.
pem() { { echo "-----BEGIN $3-----"; openssl base64 -in "$2"; echo "-----END $3-----"; } > "$1"; }
pem int_256.pem int_256.der 'KVO TEST INTEGER'
pem int_256_wrong_label.pem int_256.der 'CERTIFICATE'
sed '2s/^\(...\)./\1*/' int_256.pem > int_256_bad_base64.pem
