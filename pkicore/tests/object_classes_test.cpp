// The object-class registry: lookups by number, name and file extension.
#include <cstring>

#include <gtest/gtest.h>

#include <pkicore/objects/object_classes.h>

TEST(ObjectClasses, EveryNamedRowIsFoundBackByNameAndExtension)
{
    for (int n = 0; n < kKvoClassCount; ++n) {
        SCOPED_TRACE(n);
        const KvoClassDescriptor* row = getKvoDescriptor(n);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(getKvoClassName(n), row->className);
        if (*row->className != '\0') {
            EXPECT_EQ(getKvoClassType(row->className), n);
        }
        // Rows without an extension all share the empty one, which the first of them answers.
        if (*row->defExt != '\0') {
            EXPECT_EQ(getKvoClassTypeByExt(row->defExt), n);
        }
    }
}

TEST(ObjectClasses, ClassByName)
{
    const struct
    {
        const char* name;
        int want;
    } rows[] = {
        {"tkvo509", 2}, {"TKVOCRL", 6}, {"TKvo509Message", 14}, {"", 13}, {"TKvo509X", -1}, {nullptr, -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name != nullptr ? r.name : "(null)");
        EXPECT_EQ(getKvoClassType(r.name), r.want);
    }
}

TEST(ObjectClasses, ClassByExtension)
{
    const struct
    {
        const char* ext;
        int want;
    } rows[] = {
        {".CER", 2}, {"cer", 2},  {".crt", 2}, {"P7M", 14}, {"p10", 3},
        {".rq7", 8}, {"p7b", -1}, {"", 0},     {".", 0},    {"..crl", -1},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.ext);
        EXPECT_EQ(getKvoClassTypeByExt(r.ext), r.want);
    }
}

TEST(ObjectClasses, OutsideTheTableAndMissingTexts)
{
    for (int n : {-1, 15, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(getKvoDescriptor(n), nullptr);
        EXPECT_STREQ(getKvoClassName(n), "unknown");
        EXPECT_STREQ(getKvoCaption(n, false), "unknown");
        EXPECT_STREQ(getKvoCaption(n, true), "unknown");
        EXPECT_STREQ(getKvoGI_caption(n), "unknown");
        EXPECT_EQ(getKvoDef_ext(n), nullptr);
    }
    // The CRL row has no plural caption at all, unlike the empty texts of rows 0 and 1.
    EXPECT_EQ(getKvoCaption(kcnCrl, true), nullptr);
    EXPECT_STREQ(getKvoCaption(kcnASN1Base, true), "");
    EXPECT_STREQ(getKvoDef_ext(kcnCrl), "crl");
    // The certificate caption starts with a Latin C, then Cyrillic letters.
    EXPECT_EQ(getKvoCaption(kcnCertificate, false)[0], 'C');
#ifndef KVO_LITERALS_UTF8
    EXPECT_EQ(static_cast<unsigned char>(getKvoCaption(kcnCertificate, false)[1]), 0xE5u);
    EXPECT_EQ(std::strlen(getKvoCaption(kcnCertificate, false)), 10u);
#endif
}
