// Certificate lists and chains over certificates made by the openssl command line: look-ups,
// duplicates, the stack, chains built through the issuer-lookup callback, verification, and
// walks that end on certificates issued by themselves or by each other.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <pkiapi/kvo_status.h>
#include <pkicore/objects/envelopes/TKvoPkcs7.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509List.h>

#include <testsupport/temp_dir.h>

#include "cert_fixture.h"

namespace {

TKvo509 load(const char* name)
{
    TKvo509 c(TCString(certData(name).c_str()));
    EXPECT_FALSE(c.empty()) << name;
    return c;
}

// The caller's certificate store behind the callback: issuers are looked up in it, and what it
// should answer otherwise can be set.
struct Store
{
    TKvo509List certs;
    int calls = 0;
    KvoStatus answer = 0;

    void add(const char* name)
    {
        TKvo509 c = load(name);
        certs.addCert(&c, true);
    }
};

KvoStatus lookup(TKvo509& issuer, void* user, ASN1_OCTET_STRING* /*authorityKeyID*/, TKvo509* subject)
{
    auto* store = static_cast<Store*>(user);
    ++store->calls;
    if (store->answer != 0) {
        return store->answer;
    }
    TKvo509* found = store->certs.findSigner(subject);
    if (found == nullptr) {
        return KVO_E_NO_CERTIFICATE;
    }
    issuer = *found;
    return 0;
}

std::string cn(TKvo509* c)
{
    return c != nullptr ? c->commonName().c_str() : "(none)";
}

} // namespace

TEST(CertChain, ThreeLevelsVerifyThroughTheCallbackAndBreakWithoutTheIntermediate)
{
    TKvo509 leaf = load("chain_leaf.pem");
    Store store;
    store.add("chain_root.pem");
    store.add("chain_inter.pem");

    TCXCertsChain chain;
    ASSERT_EQ(chain.load(&leaf, lookup, &store), 0u);
    ASSERT_EQ(chain.getCount(), 3);
    EXPECT_EQ(store.calls, 2);
    EXPECT_EQ(cn(chain.at(0)), "Chain Leaf");
    EXPECT_EQ(cn(chain.at(1)), "Chain Intermediate");
    EXPECT_EQ(cn(chain.at(2)), "Chain Root");
    EXPECT_EQ(chain.getFirst(), chain.at(0));
    EXPECT_NE(chain.getFirst(), &leaf); // a copy entered the chain
    EXPECT_EQ(chain.getRoot(), chain.at(2));
    int failed = -5;
    EXPECT_EQ(chain.verify(&failed, nullptr, nullptr), 0u);
    EXPECT_EQ(failed, 2); // the root's index
    EXPECT_FALSE(chain.isBroken(nullptr));
    EXPECT_EQ(chain.verifyCert(&leaf, nullptr, nullptr), 0u);
    EXPECT_EQ(chain.getCount(), 3); // verifyCert leaves the chain as it was

    // The store without the intermediate.
    Store partial;
    partial.add("chain_root.pem");
    TCXCertsChain broken;
    EXPECT_EQ(broken.load(&leaf, lookup, &partial), KVO_E_CHAIN_BROKEN);
    EXPECT_EQ(broken.getCount(), 1);
    EXPECT_EQ(broken.verify(&failed, nullptr, nullptr), KVO_E_CHAIN_BROKEN);
    EXPECT_EQ(failed, 0);
    // Through verify, update reports the callback's own answer.
    EXPECT_EQ(broken.verify(&failed, lookup, &partial), KVO_E_NO_CERTIFICATE);
    EXPECT_EQ(broken.verifyCert(&leaf, lookup, &partial), KVO_E_NO_CERTIFICATE);
    EXPECT_EQ(broken.verifyCert(&leaf, nullptr, nullptr), KVO_E_CHAIN_BROKEN);

    // Leaf and root without the link between them: broken, with one journal line.
    TKvo509 root = load("chain_root.pem");
    broken.addCert(&root, true);
    JournalRecord journal;
    int index = -5;
    EXPECT_TRUE(broken.isBroken(&index));
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(journal.has(KVO_E_CHAIN_BROKEN));
}

TEST(CertChain, CallbackAnswers)
{
    TKvo509 leaf = load("chain_leaf.pem");
    struct Row
    {
        const char* name;
        KvoStatus answer;
        KvoStatus load;
    } const rows[] = {
        {"not found reads as a broken chain", KVO_E_NO_CERTIFICATE, KVO_E_CHAIN_BROKEN},
        {"another failure comes back as it is", KVO_E_OPERATION, KVO_E_OPERATION},
        {"success without a certificate", 0x00000001u, KVO_E_CHAIN_BROKEN},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Store store;
        store.answer = r.answer;
        TCXCertsChain chain;
        EXPECT_EQ(chain.load(&leaf, lookup, &store), r.load);
        EXPECT_EQ(chain.getCount(), 1);
    }
}

// A certificate issued by itself that is no CA, and two CAs issuing each other, would send every
// walk round for ever; each ends as a broken chain.
TEST(CertChain, WalksEndOnSelfIssuedLeavesAndCycles)
{
    struct Row
    {
        const char* name;
        const char* start;
        std::vector<const char*> store;
    } const rows[] = {
        {"self-issued leaf", "chain_self_leaf.pem", {}},
        {"cycle of two CAs", "chain_cycle_leaf.pem", {"chain_cycle_a.pem", "chain_cycle_b.pem"}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        TKvo509 start = load(r.start);
        Store store;
        for (const char* n : r.store) {
            store.add(n);
        }
        TCXCertsChain chain;
        EXPECT_EQ(chain.load(&start, lookup, &store), KVO_E_CHAIN_BROKEN);
        EXPECT_EQ(chain.getCount(), 1 + static_cast<int>(r.store.size()));
        EXPECT_EQ(chain.update(lookup, &store), KVO_E_CHAIN_BROKEN);
        int failed = -5;
        EXPECT_EQ(chain.verify(&failed, nullptr, nullptr), KVO_E_CHAIN_BROKEN);
        EXPECT_EQ(chain.verifyCert(&start, lookup, &store), KVO_E_CHAIN_BROKEN);
        EXPECT_EQ(chain.getRoot(), nullptr);

        // Filling a chain from a list stops at the cycle too.
        TCXCertsChain filled(&start);
        EXPECT_EQ(store.certs.fillChain(filled), 1 + static_cast<int>(r.store.size()));
    }
}

TEST(CertChain, RootAloneAndEmptyChain)
{
    TKvo509 root = load("chain_root.pem");
    TCXCertsChain chain;
    ASSERT_EQ(chain.load(&root, nullptr, nullptr), 0u);
    ASSERT_EQ(chain.getCount(), 1);
    EXPECT_EQ(chain.getFirst(), chain.at(0));
    EXPECT_EQ(chain.getRoot(), chain.at(0));
    int failed = -5;
    EXPECT_EQ(chain.verify(&failed, nullptr, nullptr), 0u);
    EXPECT_EQ(failed, 0);

    chain.clean();
    EXPECT_EQ(chain.getFirst(), nullptr);
    EXPECT_EQ(chain.getRoot(), nullptr);
    EXPECT_EQ(chain.verify(&failed, nullptr, nullptr), 0u);
    EXPECT_EQ(failed, -1);
    EXPECT_TRUE(chain.isBroken(&failed));
    EXPECT_EQ(failed, -1);
    EXPECT_EQ(chain.update(nullptr, nullptr), KVO_E_CHAIN_BROKEN);

    // A released first certificate is forgotten, not left dangling.
    chain.load(&root, nullptr, nullptr);
    chain.atFree(0);
    EXPECT_EQ(chain.getFirst(), nullptr);
    EXPECT_EQ(chain.getRoot(), nullptr);
}

TEST(CertList, LookupsDuplicatesAndSigners)
{
    TKvo509List list;
    TKvo509 root = load("chain_root.pem");
    TKvo509 inter = load("chain_inter.pem");
    TKvo509 leaf = load("chain_leaf.pem");
    EXPECT_EQ(list.addCert(&root, true), 0);
    EXPECT_EQ(list.addCert(&inter, true), 1);
    EXPECT_EQ(list.addCert(new TKvo509(leaf), false), 2);

    // Refused duplicates: the index of the listed one. A certificate offered to be taken stays
    // the caller's when it is refused, and the caller frees it: a list that freed it too made
    // that a double free. What the X509 form made itself it frees (the leak checker of the
    // sanitizer build sees it otherwise).
    EXPECT_EQ(list.addCert(&inter, true), 1);
    std::unique_ptr<TKvo509> offered(new TKvo509(inter));
    EXPECT_EQ(list.addCert(offered.get(), false), 1);
    EXPECT_NE(list.at(1), offered.get());
    EXPECT_EQ(cn(offered.get()), "Chain Intermediate");
    offered.reset();
    EXPECT_EQ(list.addCert(X509_dup(leaf.getCert()), false), 2);
    EXPECT_EQ(list.addCert(leaf.getCert(), true), 2);
    EXPECT_EQ(list.addCert(list.at(0), false), 0); // the listed object itself stays
    ASSERT_EQ(list.getCount(), 3);
    EXPECT_FALSE(list.at(0)->empty());

    EXPECT_EQ(list.byKeyID(inter.getSubjectKeyID()), list.at(1));
    EXPECT_EQ(list.byKeyID(nullptr), nullptr);
    EXPECT_EQ(list.byKeyIDStr(inter.getKeyIDStr()), list.at(1));
    EXPECT_EQ(list.bySubject(X509_get_subject_name(leaf.getCert())), list.at(2));
    EXPECT_EQ(list.byIssuer(X509_get_subject_name(root.getCert()), 1), nullptr);
    EXPECT_EQ(list.containsCert(&leaf), list.at(2));

    EXPECT_EQ(list.findSigner(list.at(0)), list.at(0)); // self-issued: itself
    EXPECT_EQ(list.findSigner(&leaf), list.at(1));
    EXPECT_EQ(list.findSigner(&inter), list.at(0));
    TKvo509List others;
    others.addCert(&root, true);
    EXPECT_EQ(others.findSigner(&leaf), nullptr);

    // fillChain adds the issuers but not a self-issued root.
    TCXCertsChain chain(&leaf);
    EXPECT_EQ(list.fillChain(chain), 2);
    EXPECT_EQ(cn(chain.at(1)), "Chain Intermediate");
}

TEST(CertList, StackFollowsTheList)
{
    TKvo509List list;
    for (const char* n : {"chain_leaf.pem", "chain_inter.pem", "chain_root.pem"}) {
        TKvo509 c = load(n);
        list.addCert(&c, true);
    }
    stack_st_X509* sk = list.getStack();
    ASSERT_EQ(sk_X509_num(sk), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(sk_X509_value(sk, i), list.at(i)->getCert());
    }
    list.atFree(1); // leaves the stack with the certificate
    ASSERT_EQ(sk_X509_num(sk), 2);
    EXPECT_EQ(sk_X509_value(sk, 1), list.at(1)->getCert());

    // One taken out by the caller and another added: the stack is refilled without the pointer
    // of the one taken out.
    std::unique_ptr<TKvo509> taken(list.at(0));
    list.atRemove(0);
    TKvo509 inter = load("chain_inter.pem");
    list.addCert(&inter, true);
    sk = list.getStack();
    ASSERT_EQ(sk_X509_num(sk), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sk_X509_value(sk, i), list.at(i)->getCert());
    }

    // toStack hands out copies in order; fromStack rebuilds the list from them.
    STACK_OF(X509)* copies = sk_X509_new_null();
    EXPECT_EQ(list.toStack(copies), 2);
    EXPECT_NE(sk_X509_value(copies, 0), list.at(0)->getCert());
    TKvo509List rebuilt;
    EXPECT_EQ(rebuilt.fromStack(copies), 2);
    EXPECT_EQ(X509_cmp(rebuilt.at(1)->getCert(), list.at(1)->getCert()), 0);
    sk_X509_pop_free(copies, X509_free);

    list.clean();
    EXPECT_EQ(sk_X509_num(list.getStack()), 0);
}

// A list travels as a PKCS#7 bundle: in memory and through files, in order; bundles without
// certificates and bytes that are no bundle leave the list as it was.
TEST(CertList, TravelsAsAPkcs7Bundle)
{
    TKvo509List list;
    for (const char* n : {"chain_leaf.pem", "chain_inter.pem"}) {
        TKvo509 c = load(n);
        list.addCert(&c, true);
    }

    unsigned int size = 0;
    unsigned char* der = list.toBin(size);
    ASSERT_NE(der, nullptr);
    TKvo509List back;
    EXPECT_EQ(back.fromBin(der, size), 0);
    ASSERT_EQ(back.getCount(), 2);
    EXPECT_EQ(cn(back.at(0)), "Chain Leaf");
    EXPECT_EQ(cn(back.at(1)), "Chain Intermediate");
    OPENSSL_free(der);

    // A bundle may hold a certificate twice; the list takes it once and frees the other (the
    // leak checker of the sanitizer build sees it otherwise).
    TKvoPkcs7 twice;
    ASSERT_EQ(1, twice.addCert(list.at(0), true));
    ASSERT_EQ(1, twice.addCert(list.at(0), true));
    TKvo509List once;
    EXPECT_TRUE(once.fromPKCS7(twice));
    EXPECT_EQ(once.getCount(), 1);

    unsigned char junk[] = {0x30, 0x03, 0x02, 0x01, 0x05, 0xAA};
    EXPECT_EQ(back.fromBin(junk, sizeof junk), static_cast<int>(KVO_E_DECODE_ASN1));
    EXPECT_EQ(back.fromBin(nullptr, 0), static_cast<int>(KVO_E_DECODE_ASN1));
    EXPECT_EQ(back.getCount(), 2);

    testsupport::TempDir dir;
    for (bool pem : {true, false}) {
        const std::string path = dir.file(pem ? "list.p7b" : "list.p7c");
        ASSERT_TRUE(list.writeP7(TCString(path.c_str()), pem));
        TKvo509List read;
        ASSERT_TRUE(read.readP7(TCString(path.c_str())));
        ASSERT_EQ(read.getCount(), 2);
        EXPECT_EQ(X509_cmp(read.at(1)->getCert(), list.at(1)->getCert()), 0);
    }

    TKvo509List empty;
    TKvoPkcs7 p7;
    EXPECT_FALSE(empty.toPKCS7(p7));
    EXPECT_EQ(empty.toBin(size), nullptr);
    EXPECT_FALSE(empty.writeP7(TCString(dir.file("empty.p7b").c_str()), true));
    EXPECT_FALSE(std::filesystem::exists(dir.file("empty.p7b")));
    EXPECT_FALSE(empty.readP7(TCString(dir.file("missing.p7b").c_str())));
}
