#!/bin/sh
# Makes the CRL cache fixtures with the openssl command line (run from this folder; keys and times
# change each run). The CAs' key identifiers are 32 bytes, as the system's own are, so that a delta
# CRL's database ID (the first half of the base's) differs from the base's.
set -e
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/ca.cnf" <<CNF
[ req ]
distinguished_name = dn
prompt = no
[ dn ]
CN = unused
[ ca_ext ]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = \$ENV::SKI
authorityKeyIdentifier = keyid:always
[ leaf_ext ]
basicConstraints = critical, CA:false
keyUsage = critical, digitalSignature
subjectKeyIdentifier = 4444444444444444444444444444444444444444444444444444444444444404
authorityKeyIdentifier = keyid:always
CNF
root_ski=1111111111111111111111111111111111111111111111111111111111111101
sub_ski=2222222222222222222222222222222222222222222222222222222222222202
other_ski=3333333333333333333333333333333333333333333333333333333333333303
# Every command reads the configuration, which names SKI; the CA commands set their own.
export SKI=$root_ski
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1"; }
key root_key.pem
key sub_key.pem
key other_key.pem
key "$work/leaf_key.pem"
SKI=$root_ski openssl req -x509 -config "$work/ca.cnf" -extensions ca_ext -key root_key.pem -set_serial 1 -days 3650 \
  -subj "/CN=Cache Root CA/serialNumber=UA-00000001-0001" -out root_cert.pem
openssl req -new -config "$work/ca.cnf" -key sub_key.pem -subj "/CN=Cache Sub CA/serialNumber=UA-00000001-0002" \
  -out "$work/sub.csr"
SKI=$sub_ski openssl x509 -req -in "$work/sub.csr" -CA root_cert.pem -CAkey root_key.pem -set_serial 2 -days 3650 \
  -extfile "$work/ca.cnf" -extensions ca_ext -out sub_cert.pem
SKI=$other_ski openssl req -x509 -config "$work/ca.cnf" -extensions ca_ext -key other_key.pem -set_serial 3 -days 3650 \
  -subj "/CN=Cache Other CA/serialNumber=XX-99999999-0001" -out other_cert.pem
openssl req -new -config "$work/ca.cnf" -key "$work/leaf_key.pem" -subj "/CN=Cache Leaf" -out "$work/leaf.csr"
openssl x509 -req -in "$work/leaf.csr" -CA sub_cert.pem -CAkey sub_key.pem -set_serial 4 -days 3650 \
  -extfile "$work/ca.cnf" -extensions leaf_ext -out leaf_cert.pem
