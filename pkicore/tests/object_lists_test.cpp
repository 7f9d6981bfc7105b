// The object factory, the one-class object list and the mixed object list with its identity rules.
#include <gtest/gtest.h>

#include <typeinfo>

#include <pkicore/objects/crl/TKvoCrl.h>
#include <pkicore/objects/envelopes/TKvo509Message.h>
#include <pkicore/objects/envelopes/TKvoPkcs7.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoRevReq.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509AnyList.h>
#include <pkicore/objects/x509/TKvo509BaseList.h>

#include "cert_fixture.h"
#include "objects_fixture.h"

namespace {

// An object of the base class whose identity the test sets, and which can be copied.
class IdObject : public TestObject
{
public:
    // An empty hex text gives an object without an identifier, which the list treats differently
    // from one that has it.
    IdObject(const char* keyHex, long serialValue) : serial_(serialValue) { keyID.fromHex(TCString(keyHex)); }
    TCASN1Integer getSerial() override { return serial_; }
    TKvo509Base* duplicate() override
    {
        // Answers null as the plain base class does, to stand for an object that cannot be copied.
        if (!copyable) {
            return nullptr;
        }
        // Built empty and then filled, so the identifier is copied as bytes and not passed through
        // hex again. The caller owns the copy.
        auto* copy = new IdObject("", 0);
        copy->keyID = keyID;
        copy->serial_ = serial_;
        return copy;
    }
    bool copyable = true;

private:
    TCASN1Integer serial_;
};

// A certificate (not signed) with the serial number and, when keyHex is given, that subject key
// identifier.
TKvo509* certificate(long serial, const char* keyHex)
{
    auto* c = new TKvo509();
    c->setSubject(testName({{"CN", "List"}}));
    c->setSerial(TCASN1Integer(serial));
    if (keyHex != nullptr) {
        addConfExt(*c, NID_subject_key_identifier, keyHex);
    }
    return c;
}

TCASN1OctetString octets(const char* hex)
{
    TCASN1OctetString o;
    o.fromHex(TCString(hex));
    return o;
}

} // namespace

TEST(ObjectFactory, MakesEachClassByNumber)
{
    struct Row
    {
        int n;
        const std::type_info* type; // null: the factory makes nothing
    };
    const Row rows[] = {
        {-1, nullptr},
        {0, nullptr},
        {kcnBase, &typeid(TKvo509Base)},
        {kcnCertificate, &typeid(TKvo509)},
        {kcnRequest, &typeid(TKvo509Req)},
        {kcnPkcs12, nullptr},
        {kcnPkcs7, &typeid(TKvoPkcs7)},
        {kcnCrl, &typeid(TKvoCrl)},
        {kcnNSPkcs7, nullptr},
        {kcnSignReq, &typeid(TKvoSignedReq)},
        {kcnRevReq, &typeid(TKvoRevReq)},
        {kcnRevoked, nullptr},
        {kcnReqCtx, &typeid(TKvo509ReqCtx)},
        {kcnSafeBag, nullptr},
        {13, nullptr},
        {kcnMessage, &typeid(TKvo509Message)},
        {15, nullptr},
        {1000, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.n);
        // The holder owns the object, so it is freed on each path out of the loop body, a failed
        // assertion included.
        const TKvo509BaseAPtr obj(buildKvoBase(row.n));
        if (row.type == nullptr) {
            EXPECT_EQ(nullptr, obj.get());
            continue;
        }
        ASSERT_NE(nullptr, obj.get());
        const TKvo509Base& made = *obj.get();
        // Comparing typeid through a reference gives the exact dynamic type; a dynamic_cast would
        // also accept a class derived from the expected one.
        EXPECT_EQ(*row.type, typeid(made));
        EXPECT_EQ(row.n, obj->getClass()) << "the object carries the class it was made for";
        EXPECT_TRUE(obj->empty());
    }
}

TEST(ObjectFactory, ListMakesItemsOfItsClass)
{
    TKvo509BaseList certs(kcnCertificate);
    EXPECT_EQ(64, certs.getLimit());
    EXPECT_EQ(128, certs.getDelta());
    TKvo509Base* first = certs.addItem();
    ASSERT_NE(nullptr, dynamic_cast<TKvo509*>(first));
    EXPECT_TRUE(first->empty());
    // Reaching past the end fills the gap with new empty certificates.
    TKvo509Base* third = certs.itemAt(2);
    ASSERT_EQ(3, certs.getCount());
    EXPECT_NE(nullptr, dynamic_cast<TKvo509*>(third));
    EXPECT_NE(nullptr, dynamic_cast<TKvo509*>(certs.at(1)));

    // Changing the class affects only items made afterwards; the three certificates stay, and the
    // CRL becomes the fourth item.
    certs.setClass(kcnCrl);
    EXPECT_NE(nullptr, dynamic_cast<TKvoCrl*>(certs.addItem())) << "the class set later decides";
    certs.setClass(kcnPkcs12);
    EXPECT_EQ(nullptr, certs.addItem());
    EXPECT_EQ(4, certs.getCount()) << "a class the factory does not make adds nothing";
    // Index 6 would need new items from 4 on, but the class is still one the factory does not
    // make. The gap cannot be filled, so the call throws instead of returning null.
    EXPECT_THROW(certs.itemAt(6), TCArraysLimitException);
}

TEST(AnyList, InsertReplacesTheSameIdentityOnly)
{
    TKvo509AnyList list;
    EXPECT_EQ(0, list.getClass());
    EXPECT_EQ(nullptr, list.addItem()) << "a mixed list has no class to make";

    // Identity is the class together with the database identifier; the differing serials 1 and 2
    // do not keep these two objects apart.
    auto* a = new IdObject("0102", 1);
    auto* b = new IdObject("0102", 2);
    TKvo509* crt = certificate(3, "0102");
    ASSERT_EQ("0102", str(crt->getDBIDStr()));
    EXPECT_EQ(0, list.insert(a));
    EXPECT_EQ(1, list.insert(crt));
    // The list deletes a and moves the certificate down to index 0 before b goes to the end, hence
    // the result 1 again. From here on a must not be used.
    EXPECT_EQ(1, list.insert(b));
    ASSERT_EQ(2, list.getCount()) << "b replaced a; the certificate of the same identifier stays";
    EXPECT_EQ(crt, list.at(0));
    EXPECT_EQ(b, list.at(1));

    EXPECT_EQ(1, list.insert(b)) << "inserting a listed object again must not delete it";
    EXPECT_EQ(2, list.getCount());
    EXPECT_EQ(-1, list.insert(nullptr));

    // Objects without any identifier are kept side by side, not taken for one another.
    list.insert(new IdObject("", 4));
    list.insert(new IdObject("", 5));
    EXPECT_EQ(4, list.getCount());
}

TEST(AnyList, FindsBySerialKeyIdAndDatabaseId)
{
    TKvo509AnyList list;
    TKvo509* c1 = certificate(0x10, "AA01");
    TKvo509* c2 = certificate(0x11, "AA02");
    // Shares both serial and identifier with c2, so only the requested class can tell them apart
    // in the searches below.
    auto* o = new IdObject("AA02", 0x11);
    list.insert(c1);
    list.insert(c2);
    list.insert(o);

    EXPECT_EQ(c2, list.findObject(kcnCertificate, TCASN1Integer(0x11L)));
    EXPECT_EQ(o, list.findObject(kcnBase, TCASN1Integer(0x11L)));
    EXPECT_EQ(nullptr, list.findObject(kcnCrl, TCASN1Integer(0x11L)));
    EXPECT_EQ(nullptr, list.findObject(kcnCertificate, TCASN1Integer(0x12L)));

    EXPECT_EQ(c1, list.findObject(kcnCertificate, octets("AA01")));
    EXPECT_EQ(o, list.findObject(kcnBase, octets("AA02")));
    // An issuer is looked for among certificates: o has the same identifier but is not returned.
    EXPECT_EQ(c2, list.findIssuer(octets("AA02")));
    EXPECT_EQ(nullptr, list.findIssuer(octets("AA03")));

    EXPECT_EQ(c1, list.findObject(kcnCertificate, TCString("AA01")));
    EXPECT_EQ(o, list.findObject(kcnBase, TCString("AA02")));
    EXPECT_EQ(nullptr, list.findObject(kcnRequest, TCString("AA02")));
}

TEST(AnyList, SelectBySerialCopiesObjectsOfEveryClass)
{
    TKvo509AnyList list;
    TKvoCrl* crl = new TKvoCrl(TCString(certData("crl/gencrl.pem").c_str()));
    ASSERT_FALSE(crl->empty());
    ASSERT_EQ("7", str(crl->getSerial().toDec())) << "the fixture's CRL number";
    TKvo509* crt = certificate(7, "BB01");
    auto* uncopyable = new IdObject("BB02", 7);
    uncopyable->copyable = false;
    list.insert(crt);
    list.insert(certificate(8, "BB03"));
    list.insert(crl);
    list.insert(uncopyable);

    TKvo509AnyList out;
    out.insert(new IdObject("CC01", 1));
    // Three objects have serial 7, but the result counts copies made, not matches, so the
    // uncopyable one is missing from it.
    EXPECT_EQ(2, list.selectBySerilal(TCASN1Integer(7L), out));
    ASSERT_EQ(2, out.getCount()) << "out's old object is gone, the one that cannot be copied left out";
    EXPECT_EQ(kcnCertificate, out.at(0)->getClass());
    EXPECT_EQ(kcnCrl, out.at(1)->getClass());
    EXPECT_NE(crt, out.at(0)) << "copies, not the listed objects";
    EXPECT_EQ(4, list.getCount());
    EXPECT_EQ(crt, list.at(0));

    // The text is read as hex, so "08" is serial 8 and matches one certificate, whose copy
    // replaces the two from before.
    EXPECT_EQ(1, list.selectBySerilalStr("08", out));
    EXPECT_EQ(0, list.selectBySerilalStr("not hex", out));
    EXPECT_EQ(1, out.getCount()) << "text that does not decode leaves out alone";
    EXPECT_EQ(0, list.selectBySerilalStr(nullptr, out));

    // Selecting into the list itself keeps the copies, not freed objects.
    EXPECT_EQ(2, list.selectBySerilal(TCASN1Integer(7L), list));
    EXPECT_EQ(kcnCertificate, list.at(0)->getClass());
    EXPECT_EQ("7", str(list.at(1)->getSerial().toDec()));
}

TEST(AnyList, MoveFromTakesEveryObjectThroughInsert)
{
    TKvo509BaseList src(kcnCertificate);
    TKvo509* c1 = certificate(1, "DD01");
    TKvo509* c2 = certificate(2, "DD02");
    TKvo509* c1again = certificate(3, "DD01");
    src.insert(c1);
    src.insert(c2);
    src.insert(c1again);

    TKvo509AnyList list;
    // Objects pass through insert one by one: c1 and c2 are added, then c1again displaces c1,
    // which is deleted, and goes to the end. That leaves c2 at index 0.
    list.moveFrom(&src);
    EXPECT_EQ(0, src.getCount());
    ASSERT_EQ(2, list.getCount()) << "the later object of a repeated identity wins";
    EXPECT_EQ(c2, list.at(0));
    EXPECT_EQ(c1again, list.at(1));
    // Moving a list into itself, or from null, must leave it as it is; the count of 2 below covers
    // both calls.
    list.moveFrom(&list);
    list.moveFrom(nullptr);
    EXPECT_EQ(2, list.getCount());
}
