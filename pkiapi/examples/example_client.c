/* A client program of the container functions, written against the public headers only:
     example_client CONTAINER PASSWORD
   loads the container (a wrong password first: the handle stays usable), takes its own
   certificate by a size query, shows its view, lists and checks its rights, and signs with the
   signing key's record through the algorithm library, checking the signature with the public
   key of the certificate. Exit status 0 when every step went as a client expects. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <algbridge/algbridge.h>
#include <pkiapi/kvo_ctx_api.h>
#include <pkiapi/kvo_keys_api.h>

static int failures = 0;

static void expect(int ok, const char* what, uint32_t status)
{
    printf("%-58s %s (0x%08X)\n", what, ok ? "ok" : "FAILED", (unsigned)status);
    if (!ok) {
        ++failures;
    }
}

static int32_t printRight(const char* oid, const char* shortName, const char* longName, void* user)
{
    (void)longName;
    printf("  right %s (%s)\n", oid, shortName != NULL ? shortName : "-");
    ++*(int*)user;
    return 0;
}

/* The key algorithm of DSTU 4145 keys written least significant byte first; under
   1.2.804.2.1.1.1.1.3.1.1.1.1 they are written most significant byte first. */
static const char kDstuLittleEndianKeys[] = "1.2.804.2.1.1.1.1.3.1.1";

/* The certificate's public key as a point record: the compressed point the certificate carries
   in an OCTET STRING inside its public key bits. The algorithm library takes numbers most
   significant byte first: a key of the little-endian form is reversed. */
static int certificatePoint(const unsigned char* der, uint32_t size, __Kvo_CDSTUPoint* point)
{
    const unsigned char* p = der;
    X509* cert = d2i_X509(NULL, &p, (long)size);
    int ok = 0;
    if (cert != NULL) {
        X509_PUBKEY* pub = X509_get_X509_PUBKEY(cert);
        ASN1_OBJECT* algorithm = NULL;
        const unsigned char* bits = NULL;
        int bitsLen = 0;
        if (X509_PUBKEY_get0_param(&algorithm, &bits, &bitsLen, NULL, pub) == 1) {
            char oid[64] = "";
            OBJ_obj2txt(oid, (int)sizeof oid, algorithm, 1);
            ASN1_OCTET_STRING* os = d2i_ASN1_OCTET_STRING(NULL, &bits, bitsLen);
            if (os != NULL && ASN1_STRING_length(os) > 0 && ASN1_STRING_length(os) <= DSTU_BIGNUM_MAX) {
                const unsigned char* x = ASN1_STRING_get0_data(os);
                const int reversed = strcmp(oid, kDstuLittleEndianKeys) == 0;
                memset(point, 0, sizeof *point);
                point->x.length = (uint8_t)ASN1_STRING_length(os);
                for (int i = 0; i < point->x.length; ++i) {
                    point->x.value[i] = reversed ? x[point->x.length - 1 - i] : x[i];
                }
                ok = 1;
            }
            ASN1_OCTET_STRING_free(os);
        }
        X509_free(cert);
    }
    return ok;
}

/* Signs data with the key record and checks the signature with the certificate's key. */
static void signWithRecord(HKvoCnt h, const unsigned char* cert, uint32_t certSize)
{
    static const uint8_t data[] = "a message signed by the example client";
    __Kvo_CDSTUDomainKey* rec = calloc(1, sizeof *rec);
    uint32_t st = Kvo_GetDefSignPrivateKey(h, rec, 0);
    expect(st == 0, "record of the signing key", st);
    if (st != 0) {
        free(rec);
        return;
    }
    const uint8_t* sblock = rec->params.sblock[0] != 0 ? rec->params.sblock : NULL; /* 0: none */
    CSPHandle signer = 0;
    CSPHandle verifier = 0;
    __Kvo_CDSTUBigNum sig;
    __Kvo_CDSTUPoint point;
    int32_t r = Kvo_DSTUCreateCtx(&signer, sblock);
    if (r == 0) {
        r = Kvo_DSTUSetParams(signer, &rec->params.params, 1);
    }
    if (r == 0) {
        r = Kvo_DSTUSetPublicKey(signer, &rec->publicKey, 1);
    }
    if (r == 0) {
        r = Kvo_DSTUSetPrivateKey(signer, &rec->privateKey, 1);
    }
    if (r == 0) {
        r = Kvo_DSTUSignData(signer, data, (uint32_t)sizeof data, NULL, &sig);
    }
    expect(r == 0, "signature through the algorithm library", (uint32_t)r);

    int ok = certificatePoint(cert, certSize, &point);
    expect(ok, "public key of the own certificate", 0);
    if (r == 0 && ok) {
        r = Kvo_DSTUCreateCtx(&verifier, sblock);
        if (r == 0) {
            r = Kvo_DSTUSetParams(verifier, &rec->params.params, 1);
        }
        if (r == 0) {
            r = Kvo_DSTUSetPublicKey(verifier, &point, 1);
        }
        if (r == 0) {
            r = Kvo_DSTUVerifyDataSign(verifier, data, (uint32_t)sizeof data, NULL, &sig);
        }
        expect(r == 0, "signature checked with the certificate", (uint32_t)r);
        if (r == 0) {
            uint8_t changed[sizeof data];
            memcpy(changed, data, sizeof data);
            changed[0] ^= 1;
            r = Kvo_DSTUVerifyDataSign(verifier, changed, (uint32_t)sizeof changed, NULL, &sig);
            expect(r != 0, "changed message refused", (uint32_t)r);
        }
    }
    if (signer != 0) {
        Kvo_DSTUDestroyCtx(signer);
    }
    if (verifier != 0) {
        Kvo_DSTUDestroyCtx(verifier);
    }
    memset(rec, 0, sizeof *rec); /* the private key goes with the record */
    free(rec);
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s CONTAINER PASSWORD\n", argv[0]);
        return 2;
    }
    HKvoCnt h = 0;
    uint32_t st = Kvo_CreateCtx(&h);
    expect(st == 0 && h != 0, "context created", st);
    if (st != 0) {
        return 1;
    }

    st = Kvo_LoadCtx(h, argv[1], "not the password");
    expect(KVO_FAILED(st), "load with a wrong password fails", st);
    st = Kvo_GetCntType(h);
    expect(st == KVO_CNT_TYPE, "the handle stays usable", st);
    st = Kvo_LoadCtx(h, argv[1], argv[2]);
    expect(!KVO_FAILED(st), "load with the password", st);

    uint32_t size = 0;
    st = Kvo_GetX509Object(h, NULL, &size, KVO_OBJ_CERT);
    expect(st == 0 && size > 0, "size of the own certificate", st);
    unsigned char* cert = malloc(size != 0 ? size : 1);
    st = Kvo_GetX509Object(h, cert, &size, KVO_OBJ_CERT);
    expect(st == 0, "own certificate", st);

    uint32_t viewSize = 0;
    st = Kvo_GetX509ObjectView(h, NULL, &viewSize, KVO_OBJ_CERT, 0);
    expect(st == 0 && viewSize > 0, "size of the view", st);
    char* view = malloc(viewSize != 0 ? viewSize : 1);
    st = Kvo_GetX509ObjectView(h, view, &viewSize, KVO_OBJ_CERT, 0);
    expect(st == 0 && strlen(view) + 1 == viewSize, "view of the own certificate", st);
    free(view);

    int rights = 0;
    st = Kvo_EnumCertRights(cert, size, printRight, &rights);
    expect(st == 0 && rights > 0, "rights of the own certificate", st);
    st = Kvo_CheckObjectRight(h, "CLIENTAUTH", KVO_OBJ_CERT);
    expect(st == 0, "right held: clientAuth", st);
    st = Kvo_CheckCertRight(cert, size, "codeSigning");
    expect(st == KVO_E_MISSING_PARAM, "right not held: codeSigning", st);

    signWithRecord(h, cert, size);
    free(cert);

    st = Kvo_DestroyCtx(h);
    expect(st == 0, "context destroyed", st);
    st = Kvo_GetCntType(h);
    expect(st == KVO_E_BAD_HANDLE, "the handle is gone", st);
    printf("%s\n", failures == 0 ? "all steps passed" : "some steps failed");
    return failures == 0 ? 0 : 1;
}
