#!/bin/sh
# Certificate fixtures made by the openssl command line (OpenSSL 3.0); run from this folder.
set -e
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
cat > "$t/ca.cnf" <<'CNF'
[req]
distinguished_name = dn
prompt = no
[dn]
C = UA
O = Test Org
CN = Test RSA Root
serialNumber = UA-12345678-01
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyAgreement
extendedKeyUsage = timeStamping, emailProtection
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
subjectAltName = email:leaf@example.org
crlDistributionPoints = URI:http://crl.example.org/test.crl
CNF
openssl req -x509 -config "$t/ca.cnf" -extensions ca -newkey rsa:2048 -nodes -keyout "$t/ca.key" \
  -set_serial 0x4B56500A -days 7300 -out cert_rsa_ca.pem
openssl req -new -newkey rsa:2048 -nodes -keyout "$t/leaf.key" \
  -subj "/C=UA/O=Test Org/CN=Test Leaf/emailAddress=owner@example.org" -out "$t/leaf.csr"
openssl x509 -req -in "$t/leaf.csr" -CA cert_rsa_ca.pem -CAkey "$t/ca.key" -set_serial 0x4B56500B \
  -days 7000 -extfile "$t/ca.cnf" -extensions leaf -outform DER -out cert_rsa_leaf.der
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$t/ec.key" \
  -subj "/CN=Test EC Self" -out "$t/ec.csr"
openssl x509 -req -in "$t/ec.csr" -signkey "$t/ec.key" -set_serial 0x0102 -days 7300 -out cert_ec_noski.pem
