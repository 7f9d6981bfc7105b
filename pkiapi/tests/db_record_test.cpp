// The certificate database record: its byte layout in both forms, setters and the used mask,
// comparison and filter matching, wildcard clean-up, revocation, the row ID and DER ownership.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <testsupport/code_page.h>

#include <algbridge/algbridge.h>
#include <baselib/journal.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/kvo_db_login.h>
#include <pkicore/objects/x509/TKvo509Base.h>

#include "db_fields_impl.h"

namespace {

// Packed record members are read by value: gtest would bind a reference to them.
template <class T> T val(T v)
{
    return v;
}

// The copy ends at the first NUL, so checks made through this helper compare the text before the
// terminator and not the bytes of the whole field.
std::string str(const TCString& s)
{
    return s.c_str();
}

// The values a user may type that mean something to SQL or to the system's masks.
const char* const kHostileTexts[] = {"'; DROP TABLE x;--", "%", "_", "*?", "a'b\"c", "100%_done"};

} // namespace

// Offsets and widths of the client form, as clients compiled elsewhere lay the record out.
TEST(DbRecord, ClientLayoutIsPinned)
{
    // One expected table entry: the member's name, its byte offset, its width with the terminator
    // for texts, and its bit number in the used mask.
    struct Row
    {
        const char* name;
        std::size_t offset;
        std::size_t width;
        int bit;
    };
// One token gives both the printed name and the bit constant, so they cannot drift apart:
// ROW(Unzr, 2247, 33) becomes "Unzr", 2247, 33, kvoFldUnzr.
#define ROW(f, off, w)                                                                                       \
    Row                                                                                                      \
    {                                                                                                        \
#f, off, w, kvoFld##f                                                                                \
    }
    // Each field starts where the one before it ends, for example 16 + 129 = 145, and numbers are
    // not aligned: NotBeforeDate sits at 1374. The last field ends at 2280 + 129 = 2409, the size
    // of the client form. Widening or inserting a field moves all fields after it and breaks
    // clients already built.
    const Row rows[] = {
        ROW(SubjectCommonName, 16, 129),
        ROW(SubjectOrganizationName, 145, 129),
        ROW(SubjectOrganizationalUnitName, 274, 129),
        ROW(SubjectUID, 403, 129),
        ROW(IssuerCommonName, 532, 129),
        ROW(IssuerOrganizationName, 661, 129),
        ROW(IssuerOrganizationalUnitName, 790, 129),
        ROW(IssuerSerialNumber, 919, 65),
        ROW(SubjectEMail, 984, 65),
        ROW(IssuerEMail, 1049, 65),
        ROW(SerialNumber, 1114, 65),
        ROW(IssuerUID, 1179, 65),
        ROW(SubjectKeyID, 1244, 65),
        ROW(IssuerKeyID, 1309, 65),
        ROW(NotBeforeDate, 1374, 4),
        ROW(NotAfterDate, 1378, 4),
        ROW(RevokationDate, 1382, 4),
        ROW(RegistrationDate, 1386, 4),
        ROW(Status, 1390, 4),
        ROW(RevokeReason, 1394, 4),
        ROW(Flags, 1398, 4),
        ROW(AlgorithmID, 1402, 129),
        ROW(ExternalUserID, 1531, 129),
        ROW(EDRPOUCode, 1660, 65),
        ROW(ObjectPofileID, 1725, 4),
        ROW(DRFOUCode, 1729, 65),
        ROW(PSPNumber, 1794, 65),
        ROW(TokenSerial, 1859, 65),
        ROW(LockPassword, 1924, 129),
        ROW(CardID, 2053, 65),
        ROW(Title, 2118, 129),
        ROW(Unzr, 2247, 33),
        ROW(TelephoneNumber, 2280, 129),
    };
#undef ROW
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const kvo::pkiapi::RecordField* f = kvo::pkiapi::recordField(r.bit);
        // A missing entry ends the test here, before the pointer is read below.
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(r.offset, f->offset);
        EXPECT_EQ(r.width, f->width);
        EXPECT_STREQ(r.name, f->name);
    }
    // These offsets are checked at compile time. The module form goes on directly at 2409, after
    // the client part: an 8-byte address, two 4-byte numbers and an 8-byte row ID, which puts the
    // filter's RangeFlags at 2433 and Bounds at 2437.
    static_assert(offsetof(TKvo509ObjInfo, UsedFields) == 4);
    static_assert(offsetof(TKvo509ObjInfo, ObjectClass) == 12);
    static_assert(offsetof(TKvo509ObjInfoEx, DerAddress) == 2409);
    static_assert(offsetof(TKvo509ObjInfoEx, DerLength) == 2417);
    static_assert(offsetof(TKvo509ObjInfoEx, Reserved) == 2421);
    static_assert(offsetof(TKvo509ObjInfoEx, RowID) == 2425);
    static_assert(offsetof(TKvoDBFilterInfoEx, RangeFlags) == 2433);
    static_assert(offsetof(TKvoDBFilterInfoEx, Bounds) == 2437);
    // The DER object has a bit in the used mask but no fixed place in the record, so the field
    // table has no entry for it.
    EXPECT_EQ(nullptr, kvo::pkiapi::recordField(kvoFldObject));
}

// The bytes of a filled record in the client form are little-endian at their pinned places.
TEST(DbRecord, ClientFormBytes)
{
    // The constructor's argument becomes ObjectClass, read back below as byte 12.
    TKvoDBDescriptor d(2);
    d.setSubjectCommonName("Ivanov");
    d.setStatus(0x2002);
    d.setUnzr("19800101-00001");
    TKvo509ObjInfo out{};
    d.toClientForm(out);
    const auto* b = reinterpret_cast<const std::uint8_t*>(&out);
    // 2409 is 0x0969, so the low byte 0x69 comes first and 0x09 second.
    EXPECT_EQ(0x69u, b[0]); // 2409
    EXPECT_EQ(0x09u, b[1]);
    // The used mask starts at byte 4. Brace initialization rejects a constant that does not fit a
    // byte, so this compiles only while the bit number is below 8.
    EXPECT_EQ(std::uint8_t{(1u << kvoFldSubjectCommonName)}, b[4]);
    EXPECT_EQ(0x01u, b[8]); // bit 32 (Unzr) in the high word
    EXPECT_EQ(2u, b[12]);
    // Seven bytes are six letters and the terminator; the Unzr check below likewise takes 14
    // characters plus one.
    EXPECT_EQ(0, std::memcmp(b + 16, "Ivanov", 7));
    EXPECT_EQ(0x02u, b[1390]);
    EXPECT_EQ(0x20u, b[1391]);
    EXPECT_EQ(0, std::memcmp(b + 2247, "19800101-00001", 15));
}

// Runs over the whole field table, so a new field is covered without a change here. Storing a
// value sets the field's used bit, and storing an empty text or zero clears it again.
TEST(DbRecord, SettersCutTextsAndFollowTheUsedBit)
{
    int count = 0;
    const kvo::pkiapi::RecordField* fields = kvo::pkiapi::recordFields(count);
    // 300 characters exceed the widest text field, so each text must be cut to its width less one:
    // 128 characters for a width of 129, 32 for Unzr.
    const std::string longText(300, 'x');
    for (int i = 0; i < count; ++i) {
        const auto& f = fields[i];
        SCOPED_TRACE(f.name);
        // A fresh record for each field lets the whole mask be compared, which also shows that the
        // setter marks no other field.
        TKvoDBDescriptor d;
        if (f.text) {
            d.setStrValue(f.bit, longText.c_str());
            EXPECT_EQ(std::string(f.width - 1u, 'x'), str(d.getStrValue(kvoFieldBit(f.bit))));
            EXPECT_EQ(kvoFieldBit(f.bit), val(d.UsedFields));
            d.setStrValue(f.bit, "");
        } else {
            // A negative number shows that the value is kept signed and printed in decimal.
            d.setLongValue(f.bit, -5);
            EXPECT_EQ("-5", str(d.getStrValue(kvoFieldBit(f.bit))));
            EXPECT_EQ(kvoFieldBit(f.bit), val(d.UsedFields));
            d.setLongValue(f.bit, 0);
        }
        EXPECT_EQ(0u, val(d.UsedFields));
    }

    TKvoDBDescriptor d;
    d.setRegistrationDate(0); // now
    // The field holds seconds since 1970; the bound only tells a current time from a stored zero,
    // and relies on the machine's clock being later than it.
    EXPECT_GT(val(d.RegistrationDate), 1700000000);
    EXPECT_EQ("", str(d.getStrValue(kvoFieldBit(kvoFldObject))));
    EXPECT_EQ("", str(d.getStrValue(3))); // two bits: no field
}

// The used mask can be rebuilt from the contents, extended, replaced, or changed along with a
// value given as text.
TEST(DbRecord, UsedMaskOperations)
{
    TKvoDBDescriptor d;
    // Writing to the members directly bypasses the setters, so no used bit is set until
    // setupUsedFields looks at the contents.
    std::memcpy(d.Unzr, "123", 4);
    d.Status = 0x2002;
    // The result carries just the low 32 bits of the mask: Status is bit 18, or 0x40000, while
    // Unzr is bit 32 and shows up only in UsedFields, checked next.
    EXPECT_EQ(0x40000u, d.setupUsedFields());
    EXPECT_EQ(kvoFieldBit(kvoFldUnzr) | kvoFieldBit(kvoFldStatus), val(d.UsedFields));

    // With false the given bits are added to those already set; with true, below, they replace the
    // mask, so Unzr and Status lose their marks.
    EXPECT_EQ(0x5u, d.setUsedFields(0x5, false));
    EXPECT_EQ(kvoFieldBit(kvoFldUnzr) | kvoFieldBit(kvoFldStatus) | 0x5u, val(d.UsedFields));
    d.setUsedFields(0x1, true);
    EXPECT_EQ(0x1u, val(d.UsedFields));

    // setStrFlgValue marks the field even when its value is empty; a number text must read.
    EXPECT_TRUE(d.setStrFlgValue("", kvoFieldBit(kvoFldTitle)));
    EXPECT_NE(0u, val(d.UsedFields) & kvoFieldBit(kvoFldTitle));
    // The 0x prefix is read as hexadecimal, hence 16. Trailing letters, as in the next text, make
    // the call fail and leave the field unmarked.
    EXPECT_TRUE(d.setStrFlgValue("0x10", kvoFieldBit(kvoFldFlags)));
    EXPECT_EQ(16, val(d.Flags));
    EXPECT_FALSE(d.setStrFlgValue("12abc", kvoFieldBit(kvoFldRevokeReason)));
    EXPECT_EQ(0u, val(d.UsedFields) & kvoFieldBit(kvoFldRevokeReason));
    // A zero mask names no field, so there is nowhere to store the text.
    EXPECT_FALSE(d.setStrFlgValue("x", 0));

    // One call writes the number into several fields when several bits are given. Title is a text
    // field put among the bits; the checks look at the two numeric ones.
    d.setLongFlgValue(7, kvoFieldBit(kvoFldStatus) | kvoFieldBit(kvoFldFlags) | kvoFieldBit(kvoFldTitle));
    EXPECT_EQ(7, val(d.Status));
    EXPECT_EQ(7, val(d.Flags));
}

// How two values compare depends on the field: names ignore case, serial numbers do not, and
// numbers give an ordering by sign.
TEST(DbRecord, CompareByFieldKind)
{
    // The Cyrillic literals here must be compiled to code page 1251 bytes, because that is the
    // encoding the record's case folding is tested on.
    KVO_NEEDS_CP1251_LITERALS();
    TKvoDBDescriptor a;
    TKvoDBDescriptor b;
    a.setSubjectCommonName("Петров Ivan");
    b.setSubjectCommonName("пЕТРОВ iVAN");
    a.setSerialNumber("0A1B");
    b.setSerialNumber("0a1b");
    a.setStatus(0x2002);
    b.setStatus(0x2005);
    EXPECT_EQ(0, a.compare(&b, kvoFieldBit(kvoFldSubjectCommonName))); // no case, code page 1251 too
    EXPECT_NE(0, a.compare(&b, kvoFieldBit(kvoFldSerialNumber)));      // exact
    EXPECT_LT(a.compare(&b, kvoFieldBit(kvoFldStatus)), 0);
    EXPECT_GT(b.compare(&a, kvoFieldBit(kvoFldStatus)), 0);
    // A zero mask does not mean "nothing to compare": it takes the records whole, and these two
    // differ in their serial numbers and status.
    EXPECT_NE(0, a.compare(&b, 0)); // whole records

    // compareVs looks only at the fields the other record uses.
    TKvoDBDescriptor probe;
    // The probe decides what is tested: its name and status agree with record a, and only the
    // serial number added last, equal but for case, makes the result nonzero.
    probe.setSubjectCommonName("ПЕТРОВ IVAN");
    EXPECT_EQ(0, a.compareVs(&probe));
    probe.setStatus(0x2002);
    EXPECT_EQ(0, a.compareVs(&probe));
    probe.setSerialNumber("0a1b");
    EXPECT_NE(0, a.compareVs(&probe));
}

TEST(DbRecord, MatchFieldsTable)
{
    KVO_NEEDS_CP1251_LITERALS();
    // A row with a null recordText is numeric and uses the two numbers; otherwise the two texts
    // are used.
    struct Row
    {
        const char* name;
        int field;
        const char* recordText;
        std::int32_t recordNumber;
        const char* filterText;
        std::int32_t filterNumber;
        bool ignoreCase;
        bool match;
    };
    // Text filters take * and ? as wildcards, while % and _ stand for themselves. Flags match when
    // all the filter's bits are present: 0x7 & 0x5 is 0x5 and matches, 0x3 & 0x5 is 0x1 and does
    // not. Other numbers must be equal. The last two rows differ in value and still match, since
    // those fields take no part.
    const Row rows[] = {
        {"token prefix", kvoFldTokenSerial, "ARM0001", 0, "ARM*", 0, true, true},
        {"other token", kvoFldTokenSerial, "ETK0001", 0, "ARM*", 0, true, false},
        {"one character", kvoFldSubjectKeyID, "AB12", 0, "AB?2", 0, false, true},
        {"case kept", kvoFldSubjectCommonName, "ivanov", 0, "IVANOV", 0, false, false},
        {"case ignored", kvoFldSubjectCommonName, "ivanov", 0, "IVANOV", 0, true, true},
        {"cyrillic case ignored", kvoFldSubjectOrganizationName, "банк", 0, "БАНК", 0, true, true},
        {"percent is literal", kvoFldSubjectCommonName, "abc", 0, "%", 0, true, false},
        {"underscore is literal", kvoFldSubjectCommonName, "a", 0, "_", 0, true, false},
        {"quote text equal", kvoFldExternalUserID, "'; DROP TABLE x;--", 0, "'; DROP TABLE x;--", 0, true,
         true},
        {"quote text other", kvoFldExternalUserID, "x", 0, "'; DROP TABLE x;--", 0, true, false},
        {"flags all bits", kvoFldFlags, nullptr, 0x7, nullptr, 0x5, true, true},
        {"flags missing bit", kvoFldFlags, nullptr, 0x3, nullptr, 0x5, true, false},
        {"status equal", kvoFldStatus, nullptr, 0x2002, nullptr, 0x2002, true, true},
        {"status differs", kvoFldStatus, nullptr, 0x2002, nullptr, 0x2005, true, false},
        {"date equal", kvoFldRegistrationDate, nullptr, 1000, nullptr, 1000, true, true},
        {"date differs", kvoFldNotAfterDate, nullptr, 1000, nullptr, 1001, true, false},
        {"lock password never tested", kvoFldLockPassword, "a", 0, "b", 0, true, true},
        {"telephone never tested", kvoFldTelephoneNumber, "1", 0, "2", 0, true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TKvoDBDescriptor record;
        TKvoDBDescriptor filter;
        if (r.recordText != nullptr) {
            // The setters also mark the field as used. For this reason a filter value in the table
            // must not be empty or zero: the filter would then test nothing and match anything.
            record.setStrValue(r.field, r.recordText);
            filter.setStrValue(r.field, r.filterText);
        } else {
            record.setLongValue(r.field, r.recordNumber);
            filter.setLongValue(r.field, r.filterNumber);
        }
        EXPECT_EQ(r.match, record.matchFields(&filter, r.ignoreCase));
    }

    // An unused field of the filter is not tested; an empty filter matches everything.
    TKvoDBDescriptor record;
    record.setSubjectCommonName("x");
    TKvoDBDescriptor filter;
    // The copy bypasses the setter, so the differing text is present in the filter but its used
    // bit stays clear.
    std::memcpy(filter.SubjectCommonName, "y", 2);
    EXPECT_TRUE(record.matchFields(&filter, true));
    EXPECT_TRUE(record.matchFields(nullptr, true));
}

// Clean-up comes before upper-casing, so the first group of checks can show that removeDumbMasks
// itself keeps the letters' case.
TEST(DbRecord, RemoveDumbMasksAndUpperCase)
{
    KVO_NEEDS_CP1251_LITERALS();
    TKvoDBDescriptor d;
    // Colons between the bytes are dropped and a star is appended, turning "0a:1B:2c" into the
    // prefix filter "0a1B2c*".
    d.setSubjectKeyID("0a:1B:2c");
    d.setIssuerSerialNumber("01:02");
    // A mask of just a star and blanks would restrict nothing, so the field is emptied and its
    // used bit cleared.
    d.setSubjectCommonName("  *  ");
    d.setUnzr("*"); // outside the wildcard fields: kept
    d.setExternalUserID("ab*");
    d.removeDumbMasks();
    EXPECT_EQ("0a1B2c*", str(d.getStrValue(kvoFieldBit(kvoFldSubjectKeyID))));
    EXPECT_EQ("0102*", str(d.getStrValue(kvoFieldBit(kvoFldIssuerSerialNumber))));
    EXPECT_EQ("", str(d.getStrValue(kvoFieldBit(kvoFldSubjectCommonName))));
    EXPECT_EQ(0u, val(d.UsedFields) & kvoFieldBit(kvoFldSubjectCommonName));
    EXPECT_EQ("*", str(d.getStrValue(kvoFieldBit(kvoFldUnzr))));
    EXPECT_EQ("ab*", str(d.getStrValue(kvoFieldBit(kvoFldExternalUserID))));

    // In code page 1251 the letter ї is 0x10 away from its capital, while а to я are 0x20 away, so
    // one fixed shift for the whole alphabet would fail here.
    d.setSubjectOrganizationName("банк їжак");
    d.setTelephoneNumber("abc"); // not upper-cased
    d.toUpperCase();
    EXPECT_EQ("0A1B2C*", str(d.getStrValue(kvoFieldBit(kvoFldSubjectKeyID))));
    EXPECT_EQ("БАНК ЇЖАК", str(d.getStrValue(kvoFieldBit(kvoFldSubjectOrganizationName))));
    EXPECT_EQ("abc", str(d.getStrValue(kvoFieldBit(kvoFldTelephoneNumber))));
}

// Walks one record through hold, release and revocation. The result of doRevoke tells whether the
// record changed, and a refused call must leave the earlier date and reason alone.
TEST(DbRecord, RevokeHoldAndRelease)
{
    TKvoDBDescriptor d(2);
    d.setStatus(kKvoStatusCertValid);
    // Reason 6 is a hold: the lock mark is set while the status stays valid, so a reader of the
    // status alone does not see the hold.
    EXPECT_TRUE(d.doRevoke(6, 0)); // hold sets the lock mark
    EXPECT_TRUE(d.isLocked());
    EXPECT_EQ(kKvoStatusCertValid, d.getStatus());
    EXPECT_FALSE(d.doRevoke(6, 0)); // already held
    EXPECT_TRUE(d.doRevoke(8, 0));  // release
    EXPECT_FALSE(d.isLocked());
    // Release leaves -1 as the reason, not 0, because 0 is itself a valid reason code.
    EXPECT_EQ(-1, val(d.RevokeReason));
    EXPECT_FALSE(d.doRevoke(8, 0)); // nothing held

    d.lock(true);
    EXPECT_TRUE(d.doRevoke(1, 12345)); // revocation drops the lock mark
    EXPECT_EQ(kKvoStatusCertRevoked, val(d.Status));
    EXPECT_EQ(12345, val(d.RevokationDate));
    EXPECT_EQ(1, val(d.RevokeReason));
    // Repeating the stored reason is refused, so the date stays 12345 and is not moved to 999.
    EXPECT_FALSE(d.doRevoke(1, 999)); // same reason again
    EXPECT_EQ(12345, val(d.RevokationDate));
    EXPECT_TRUE(d.doRevoke(4, 999)); // another reason replaces it
    // Code 7 is unassigned among the standard CRL reasons and 11 lies past the last of them, so
    // both are refused.
    EXPECT_FALSE(d.doRevoke(7, 0));
    EXPECT_FALSE(d.doRevoke(11, 0));
    EXPECT_NE(0u, val(d.UsedFields) & kvoFieldBit(kvoFldStatus));
}

// The row ID is the GOST 28147 MAC of class and padded key ID; the golden value pins the layout.
TEST(DbRecord, RowIdGolden)
{
    // The text has 63 characters, which fits the 65-byte field uncut and leaves one zero byte of
    // padding in the 64-byte area below.
    const char* keyId = "4B2E9A0C11D2E3F4A5B6C7D8E9F00112233445566778899AABBCCDDEEFF0011";
    TKvoDBDescriptor d(2);
    d.setSubjectKeyID(keyId);
    d.initRowID();

    // The first 8 bytes hold the class in byte 0 and zeros, and the next 64 hold the key ID padded
    // with zeros. Together 72 bytes make the nine 8-byte cipher blocks passed below.
    std::uint8_t block[72] = {2};
    std::memcpy(block + 8, keyId, std::strlen(keyId));
    std::uint8_t mac[8] = {};
    ASSERT_EQ(0, static_cast<int>(Kvo_makeImit(block, 9, block + 8, mac)));
    std::uint64_t expected = 0;
    // The MAC is read as a little-endian number: mac[0] ends up as the lowest byte, 0x4A in the
    // golden value.
    for (int i = 7; i >= 0; --i) {
        expected = (expected << 8) | mac[i];
    }
    EXPECT_EQ(expected, d.rowID());
    // The value computed above uses the same MAC routine as the bridge offers, so a change there
    // could go unnoticed by it; the fixed constant catches that. Row IDs already stored depend on
    // this result.
    EXPECT_EQ(UINT64_C(0x0ECBD6CB820F1F4A), d.rowID());

    // A row ID once set is kept; class and key ID both take part.
    const std::uint64_t first = d.rowID();
    d.setSubjectKeyID("other");
    d.initRowID();
    EXPECT_EQ(first, d.rowID());
    // The same key ID under class 3 must give another ID, so records of different classes with one
    // key do not collide here.
    TKvoDBDescriptor request(3);
    request.setSubjectKeyID(keyId);
    request.initRowID();
    EXPECT_NE(first, request.rowID());
}

// A DER block has one owner. Copying a record takes its fields but neither the pointer nor the
// Object bit, otherwise two destructors would release the same block.
TEST(DbRecord, CopiesNeverOwnTheSourceDer)
{
    const std::uint8_t der[] = {0x30, 0x03, 0x02, 0x01, 0x05};
    TKvoDBDescriptor a(2);
    a.setSubjectCommonName("a");
    // With true the record holds a block of its own; der is a local array that it could not
    // release.
    ASSERT_TRUE(a.setObject(const_cast<std::uint8_t*>(der), sizeof(der), true));
    EXPECT_NE(0u, val(a.UsedFields) & kvoFieldBit(kvoFldObject));
    {
        TKvoDBDescriptor b(a);
        EXPECT_EQ(nullptr, b.objectDER());
        EXPECT_EQ(0u, val(b.UsedFields) & kvoFieldBit(kvoFldObject));
        EXPECT_EQ("a", str(b.getStrValue(kvoFieldBit(kvoFldSubjectCommonName))));
        // Declared first and assigned afterwards, so that the assignment operator is run and not
        // the copy constructor.
        TKvoDBDescriptor c;
        c = a;
        EXPECT_EQ(nullptr, c.objectDER());
    } // b and c go first; a's block must survive them
    ASSERT_NE(nullptr, a.objectDER());
    EXPECT_EQ(0, std::memcmp(der, a.objectDER(), sizeof(der)));

    // Copying onto a record that holds its own block keeps that block.
    TKvoDBDescriptor owner;
    // Only two of the five bytes are given, so the length tells this block from the one held by a.
    ASSERT_TRUE(owner.setObject(const_cast<std::uint8_t*>(der), 2, true));
    owner.copyFrom(&a);
    ASSERT_NE(nullptr, owner.objectDER());
    EXPECT_EQ(2u, owner.objectLength());
    EXPECT_NE(0u, val(owner.UsedFields) & kvoFieldBit(kvoFldObject));
    owner.freeBlob();
    EXPECT_EQ(0u, val(owner.UsedFields) & kvoFieldBit(kvoFldObject));
    // Bit 0 is the subject common name, which copyFrom brought over from a and freeBlob must not
    // touch.
    EXPECT_EQ(1u, owner.setupUsedFields() & 1u);
}

// Compares the two exchange forms: the module form carries a DER reference and the row ID, the
// client form neither. Reading either back applies the record's own rules to what came in.
TEST(DbRecord, ClientAndModuleForms)
{
    TKvoDBDescriptor d(2);
    d.setSubjectCommonName("Name");
    d.setRowID(0x1122334455667788ull);
    const std::uint8_t der[] = {1, 2, 3};
    ASSERT_TRUE(d.setObject(const_cast<std::uint8_t*>(der), 3, true));

    TKvo509ObjInfoEx module{};
    d.toModuleForm(module);
    EXPECT_EQ(KVO_REC_MODULE_SIZE, val(module.Info.Size));
    // The form holds the address of the record's own block, not a copy, so it can be used only
    // while the record lives and keeps that block.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(d.objectDER()), val(module.DerAddress));
    EXPECT_EQ(3u, val(module.DerLength));
    EXPECT_EQ(0u, val(module.Reserved));
    EXPECT_EQ(0x1122334455667788ull, val(module.RowID));

    // A record read back never takes or reads the module's DER reference.
    module.DerAddress = 0xDEADBEEF;
    module.DerLength = 40000;
    TKvoDBDescriptor back;
    ASSERT_TRUE(back.fromModuleForm(&module));
    EXPECT_EQ(nullptr, back.objectDER());
    EXPECT_EQ(0u, val(back.UsedFields) & kvoFieldBit(kvoFldObject));
    EXPECT_EQ(0x1122334455667788ull, back.rowID());
    EXPECT_EQ("Name", str(back.getStrValue(1)));
    EXPECT_EQ(KVO_REC_MODULE_SIZE, val(back.Size));

    TKvo509ObjInfo client{};
    d.toClientForm(client);
    EXPECT_EQ(KVO_REC_CLIENT_SIZE, val(client.Size));
    // One byte short of the client size is enough for a refusal.
    client.Size = KVO_REC_CLIENT_SIZE - 1;
    EXPECT_FALSE(back.fromClientForm(&client));
    EXPECT_FALSE(back.fromClientForm(nullptr));
    EXPECT_EQ("Name", str(back.getStrValue(1))); // unchanged by the refusals

    // Unterminated texts and stray mask bits from a client are cut back to the record's rules.
    client.Size = KVO_REC_CLIENT_SIZE;
    // Fills the array to its last byte, leaving no terminator; reading it back must restore one,
    // which leaves 128 characters of 129.
    std::memset(client.SubjectCommonName, 'A', sizeof(client.SubjectCommonName));
    std::memset(client.Unzr, 'B', sizeof(client.Unzr));
    client.UsedFields = ~0ull;
    ASSERT_TRUE(back.fromClientForm(&client));
    EXPECT_EQ(std::string(128, 'A'), str(back.getStrValue(1)));
    EXPECT_EQ(std::string(32, 'B'), str(back.getStrValue(kvoFieldBit(kvoFldUnzr))));
    // The highest field is bit 33, so everything from bit 34 up has to be gone, as does the Object
    // bit, for which the client form carries no data.
    EXPECT_EQ(0u, val(back.UsedFields) >> 34);
    EXPECT_EQ(0u, val(back.UsedFields) & kvoFieldBit(kvoFldObject));
    // The client form has no row ID, so the one left from the module form is reset instead of
    // staying with the new contents.
    EXPECT_EQ(0u, back.rowID());
}

// Texts that mean something to SQL or to masks are stored and given back byte for byte in every
// field, through the client and the module forms.
TEST(DbRecord, HostileTextsRoundTrip)
{
    int count = 0;
    const kvo::pkiapi::RecordField* fields = kvo::pkiapi::recordFields(count);
    for (const char* text : kHostileTexts) {
        SCOPED_TRACE(text);
        // The longest of these texts has 18 characters and the narrowest text field holds 32, so
        // nothing is cut and an exact comparison is fair.
        TKvoDBDescriptor d(2);
        for (int i = 0; i < count; ++i) {
            if (fields[i].text) {
                d.setStrValue(fields[i].bit, text);
            }
        }
        // The record passes through the module form, a second record, the client form and a third
        // record, so one comparison at the end covers both conversions.
        TKvo509ObjInfoEx module{};
        d.toModuleForm(module);
        TKvoDBDescriptor viaModule;
        ASSERT_TRUE(viaModule.fromModuleForm(&module));
        TKvo509ObjInfo client{};
        viaModule.toClientForm(client);
        TKvoDBDescriptor viaClient;
        ASSERT_TRUE(viaClient.fromClientForm(&client));
        for (int i = 0; i < count; ++i) {
            if (fields[i].text) {
                SCOPED_TRACE(fields[i].name);
                EXPECT_EQ(text, str(viaClient.getStrValue(kvoFieldBit(fields[i].bit))));
            }
        }
        EXPECT_EQ(val(d.UsedFields), val(viaClient.UsedFields));
        EXPECT_EQ(0, d.compare(&viaClient, kvoFieldBit(kvoFldSubjectCommonName)));
    }
}

// Four ways to fill a record from another one, each with its own rule for which fields pass over.
TEST(DbRecord, UpdateAssignIssuerAndByFlags)
{
    TKvoDBDescriptor issuer(2);
    issuer.setSubjectCommonName("CA");
    issuer.setSubjectOrganizationName("Org");
    issuer.setSubjectUID("UID1");
    issuer.setSubjectKeyID("KEY1");
    issuer.setStatus(0x2002);

    TKvoDBDescriptor d;
    // The issuer's subject fields land in the issuer fields of the new record, and the record's
    // own subject fields stay unused.
    d.assignIssuer(issuer, 0);
    EXPECT_EQ("CA", str(d.getStrValue(kvoFieldBit(kvoFldIssuerCommonName))));
    EXPECT_EQ("Org", str(d.getStrValue(kvoFieldBit(kvoFldIssuerOrganizationName))));
    EXPECT_EQ("UID1", str(d.getStrValue(kvoFieldBit(kvoFldIssuerUID))));
    EXPECT_EQ("KEY1", str(d.getStrValue(kvoFieldBit(kvoFldIssuerKeyID))));
    EXPECT_EQ(0u, val(d.UsedFields) & kvoFieldBit(kvoFldSubjectCommonName));

    TKvoDBDescriptor u;
    u.updateFrom(issuer, kvoFieldBit(kvoFldSubjectCommonName) | kvoFieldBit(kvoFldStatus));
    // The class comes over although the mask names only the common name and the status.
    EXPECT_EQ(2, val(u.ObjectClass));
    EXPECT_EQ("CA", str(u.getStrValue(1)));
    EXPECT_EQ(0x2002, val(u.Status));
    EXPECT_EQ("", str(u.getStrValue(kvoFieldBit(kvoFldSubjectKeyID))));

    // With true the copy is limited to what is checked here: the key ID and status are taken, the
    // name is left out.
    TKvoDBDescriptor keyOnly(&issuer, true);
    EXPECT_EQ("KEY1", str(keyOnly.getStrValue(kvoFieldBit(kvoFldSubjectKeyID))));
    EXPECT_EQ(0x2002, val(keyOnly.Status));
    EXPECT_EQ("", str(keyOnly.getStrValue(1)));

    TKvoDBDescriptor target;
    // Even a mask with all bits set does not copy the subject key ID.
    issuer.assignDBRecByFlags(&target, ~0ull);
    EXPECT_EQ("CA", str(target.getStrValue(1)));
    EXPECT_EQ("UID1", str(target.getStrValue(kvoFieldBit(kvoFldSubjectUID))));
    EXPECT_EQ("", str(target.getStrValue(kvoFieldBit(kvoFldSubjectKeyID)))); // never copied
}

namespace {

// Global because the display callback is a plain function that receives only the text and has no
// place for a context pointer.
std::vector<std::string> g_debugLines;

int32_t captureDisplay(const char* text)
{
    g_debugLines.emplace_back(text);
    return 0;
}

} // namespace

// The debug lines of a by-flags fill name every field, but never show the lock password.
TEST(DbRecord, AssignByFlagsNeverLogsTheLockPassword)
{
    TKvo509Base object;
    object.setLockPassword("s3cret-lock");
    // The list outlives a single test run, so lines from an earlier run must go before new ones
    // are collected.
    g_debugLines.clear();
    // The mask, level and display function belong to the whole process. The old values are kept
    // and put back before the checks, so other tests log as before.
    const int oldMask = csSetDbgOutMask(0x2000);
    const int oldLevel = csGetDebugDisplayLevel();
    csSetDebugDisplayLevel(100);
    const TDisplayFunc oldDisplay = csSetDisplayFunc(captureDisplay);

    TKvoDBDescriptor d;
    d.assignObjectByFlags(&object, kvoFieldBit(kvoFldLockPassword) | kvoFieldBit(kvoFldSubjectCommonName));
    TKvoDBDescriptor target;
    d.assignDBRecByFlags(&target, ~0ull);

    csSetDisplayFunc(oldDisplay);
    csSetDebugDisplayLevel(oldLevel);
    csSetDbgOutMask(oldMask);

    // The password must really reach both records; otherwise its absence from the log would prove
    // nothing.
    EXPECT_EQ("s3cret-lock", str(d.getStrValue(kvoFieldBit(kvoFldLockPassword))));
    EXPECT_EQ("s3cret-lock", str(target.getStrValue(kvoFieldBit(kvoFldLockPassword))));
    // Guards against an empty pass: with no captured lines the loop would find no leak, so at
    // least one line has to name the setter.
    bool named = false;
    for (const std::string& line : g_debugLines) {
        EXPECT_EQ(std::string::npos, line.find("s3cret")) << line;
        named = named || line.find("setLockPassword") != std::string::npos;
    }
    EXPECT_TRUE(named);
}

// Covers the display texts and the delivery check, whose answer depends on the issuer's e-mail,
// the flags and the address given.
TEST(DbRecord, TextsAndDelivery)
{
    TKvoDBDescriptor d(2);
    EXPECT_EQ("", str(TKvoDBDescriptor::strDateTime(0, true)));
    EXPECT_FALSE(str(TKvoDBDescriptor::strDateTime(86400 * 365, false)).empty());
    d.setStatus(kKvoStatusCertValid);
    d.setRevokeReason(1);
    // A reason alone gives no text while the status is valid; the same reason is described once
    // the status is revoked.
    EXPECT_EQ("", str(d.getRevReasonStr()));
    d.setStatus(kKvoStatusCertRevoked);
    EXPECT_FALSE(str(d.getRevReasonStr()).empty());

    EXPECT_TRUE(d.isNoDelivered(nullptr)); // no issuer e-mail
    d.setIssuerEMail("ca@example.org");
    EXPECT_FALSE(d.isNoDelivered(nullptr));
    // With this flag set the record counts as undelivered for its own issuer address, compared
    // without regard to case, but not for a different address.
    d.setFlags(0x800);
    EXPECT_TRUE(d.isNoDelivered("CA@example.org"));
    EXPECT_FALSE(d.isNoDelivered("other@example.org"));
}

// The default login keeps its built-in values and gives way to the settings when they are set.
TEST(DbLogin, DefaultsAndSettings)
{
    const char* oldUser = std::getenv(kKvoDBUserSetting);
    const char* oldPassword = std::getenv(kKvoDBPasswordSetting);
    // The values are copied at once, because changing the environment below may invalidate the
    // pointers from getenv. Later the pointers are only tested for null.
    const std::string savedUser = oldUser != nullptr ? oldUser : "";
    const std::string savedPassword = oldPassword != nullptr ? oldPassword : "";

    ::unsetenv(kKvoDBUserSetting);
    ::setenv(kKvoDBPasswordSetting, "", 1); // empty counts as unset
    // The user setting is removed and the password setting is empty, so these two checks cover
    // both ways of having no setting.
    EXPECT_EQ("sysdba", str(defaultDBUser()));
    EXPECT_EQ("zolbatrin", str(defaultDBPassword()));
    ::setenv(kKvoDBUserSetting, "auditor", 1);
    // "Пароль1" in UTF-8 in the environment, code page 1251 inside.
    ::setenv(kKvoDBPasswordSetting,
             "\xD0\x9F\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"
             "1",
             1);
    EXPECT_EQ("auditor", str(defaultDBUser()));
    // Thirteen UTF-8 bytes become seven in code page 1251, for example D0 9F becomes CF. The final
    // digit is written as \x31 because a plain 1 after \xFC would be read as part of that escape.
    EXPECT_EQ("\xCF\xE0\xF0\xEE\xEB\xFC\x31", str(defaultDBPassword()));

    // Puts the environment back for later tests. The saved text is empty both for an unset and for
    // an empty variable, so the flag decides between setting and removing it.
    for (const auto& [name, value, was] :
         {std::tuple{kKvoDBUserSetting, savedUser, oldUser != nullptr},
          std::tuple{kKvoDBPasswordSetting, savedPassword, oldPassword != nullptr}}) {
        if (was) {
            ::setenv(name, value.c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
}
