#!/bin/sh
# Request-context fixtures made by the openssl command line (OpenSSL 3.0); run from this folder.
set -e
t=$(mktemp -d)
trap 'rm -rf "$t"' EXIT
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout /dev/null \
  -subj "/C=UA/CN=Request Context" -outform DER -out reqctx/p10.der
hex=$(od -An -v -tx1 reqctx/p10.der | tr -d ' \n')
# KVO_REQ_EVP { 0, GeneralizedTime, [0] EXPLICIT OCTET STRING the request } and the same with the
# signed-request selector [1] holding the same bytes (the context stores, it does not check).
for sel in 0 1; do
  cat > "$t/ctx.cnf" <<CNF
asn1=SEQUENCE:ctx
[ctx]
version=INTEGER:0
time=GENTIME:20240102030405Z
req=EXPLICIT:$sel,FORMAT:HEX,OCTETSTRING:$hex
CNF
  openssl asn1parse -genconf "$t/ctx.cnf" -noout -out "reqctx/ctx_selector$sel.der"
done
