#!/bin/sh
# Chain fixtures made by the openssl command line (OpenSSL 3.0); run from this folder.
set -e
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
cat > "$t/chain.cnf" <<'CNF'
[ca]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
CNF
key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$t/$1.key"; }
csr() { openssl req -new -key "$t/$1.key" -subj "$2" -out "$t/$1.csr"; }
# issue NAME ISSUER-CERT ISSUER-KEY SECTION SERIAL OUT
issue() {
  openssl x509 -req -in "$t/$1.csr" -CA "$2" -CAkey "$3" -extfile "$t/chain.cnf" -extensions "$4" \
    -set_serial "$5" -days 7300 -out "$6"
}
# Root, intermediate and leaf.
key root; key inter; key leaf
openssl req -x509 -key "$t/root.key" -subj "/C=UA/O=Test Org/CN=Chain Root" -addext \
  "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -set_serial 0x4B565101 -days 7300 -out chain_root.pem
csr inter "/C=UA/O=Test Org/CN=Chain Intermediate"
issue inter chain_root.pem "$t/root.key" ca 0x4B565102 chain_inter.pem
csr leaf "/C=UA/O=Test Org/CN=Chain Leaf"
issue leaf chain_inter.pem "$t/inter.key" leaf 0x4B565103 chain_leaf.pem
# A leaf that is its own issuer but not a CA.
key self
openssl req -x509 -key "$t/self.key" -subj "/C=UA/O=Test Org/CN=Chain Self Leaf" -addext \
  "basicConstraints=critical,CA:FALSE" -addext "keyUsage=critical,digitalSignature" \
  -set_serial 0x4B565104 -days 7300 -out chain_self_leaf.pem
# Two CAs that issue each other: A issued by B, B issued by A.
key ca_a; key ca_b
openssl req -x509 -key "$t/ca_a.key" -subj "/C=UA/O=Test Org/CN=Cycle A" -set_serial 1 -days 7300 \
  -out "$t/a_self.pem"
openssl req -x509 -key "$t/ca_b.key" -subj "/C=UA/O=Test Org/CN=Cycle B" -set_serial 2 -days 7300 \
  -out "$t/b_self.pem"
csr ca_a "/C=UA/O=Test Org/CN=Cycle A"
csr ca_b "/C=UA/O=Test Org/CN=Cycle B"
issue ca_a "$t/b_self.pem" "$t/ca_b.key" ca 0x4B565105 chain_cycle_a.pem
issue ca_b "$t/a_self.pem" "$t/ca_a.key" ca 0x4B565106 chain_cycle_b.pem
# A leaf issued by A, so a walk from it enters the cycle.
csr leaf "/C=UA/O=Test Org/CN=Cycle Leaf"
issue leaf chain_cycle_a.pem "$t/ca_a.key" leaf 0x4B565107 chain_cycle_leaf.pem
