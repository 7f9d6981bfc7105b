#!/bin/sh
# Makes the CRL fixtures in crl/ with the openssl command line (run from tests/data).
set -e
cd crl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/ca.cnf" <<CNF
[ ca ]
default_ca = test_ca
[ test_ca ]
database = $work/index.txt
crlnumber = $work/crlnumber
default_md = sha256
default_crl_days = 30
crl_extensions = crl_ext
[ crl_ext ]
authorityKeyIdentifier = keyid:always
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = KVO Test CRL Issuer
O = KVO Test
[ ca_ext ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ no_crl_sign ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, digitalSignature
subjectKeyIdentifier = hash
CNF
openssl req -x509 -config "$work/ca.cnf" -extensions ca_ext -newkey ec -pkeyopt ec_paramgen_curve:P-256 \
  -nodes -keyout ca_key.pem -set_serial 1 -days 3650 -out ca_cert.pem
openssl req -x509 -config "$work/ca.cnf" -extensions no_crl_sign -key ca_key.pem -set_serial 2 -days 3650 \
  -out ca_no_crl_sign.pem
# Entries in the order of events: keyCompromise, hold then release of 0x1002 is not expressible in
# the ca database (one line per serial), so the hold stays; one entry without reason; a 20-byte
# serial; an affiliationChanged with an invalidity date (the ca database takes it as compromise time
# for keyCompromise only).
printf 'R\t351231235959Z\t250101000000Z,keyCompromise\t1001\tunknown\t/CN=one\n' > "$work/index.txt"
printf 'R\t351231235959Z\t250102000000Z,certificateHold,holdInstructionReject\t1002\tunknown\t/CN=two\n' >> "$work/index.txt"
printf 'R\t351231235959Z\t250103000000Z\t1003\tunknown\t/CN=three\n' >> "$work/index.txt"
printf 'R\t351231235959Z\t250104000000Z,superseded\t0102030405060708090A0B0C0D0E0F1011121314\tunknown\t/CN=four\n' >> "$work/index.txt"
printf 'R\t351231235959Z\t250105000000Z,keyCompromise,20241231000000Z\t1005\tunknown\t/CN=five\n' >> "$work/index.txt"
echo 07 > "$work/crlnumber"
openssl ca -config "$work/ca.cnf" -gencrl -keyfile ca_key.pem -cert ca_cert.pem -out gencrl.pem
openssl crl -in gencrl.pem -outform DER -out gencrl.der
head -c 100 gencrl.der > truncated.der
: > "$work/index.txt"
echo 01 > "$work/crlnumber"
openssl ca -config "$work/ca.cnf" -gencrl -keyfile ca_key.pem -cert ca_cert.pem -out empty.pem
