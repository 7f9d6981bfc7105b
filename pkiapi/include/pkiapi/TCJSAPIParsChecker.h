// The parameter checker: reads one profile's JSON parameter description, answers questions about
// its parameters and checks a client's parameter text (name=value lines) before keys are made.
#pragma once

#include <cstdint>

#include <baselib/TCStringList.h>
#include <pkiapi/TCJSParameter.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_pchk.h>
#include <pkiapi/kvo_status.h>

class TKvoP12Template;

/// The parameters of one profile in the order of its description (owned TCJSParameter items),
/// with the profile's number, name, caption and the lifetime of start keys. Texts are code page
/// 1251. Used by one thread at a time.
class PKIAPI_API TCJSAPIParsChecker : public TCStringList
{
public:
    /// Selection bits of getParameterList.
    static constexpr unsigned kRequired = 0x1;
    static constexpr unsigned kOptional = 0x2;
    /// Lifetime of start keys when a description names none.
    static constexpr int kDefaultLifeDays = 14;
    /// Tokens the JSON reader starts with (it grows past them).
    static constexpr int kJsonTokens = 128;

    TCJSAPIParsChecker();
    /// Not copied: the string list's copy would hold plain strings where at expects parameters.
    TCJSAPIParsChecker(const TCJSAPIParsChecker&) = delete;
    TCJSAPIParsChecker& operator=(const TCJSAPIParsChecker&) = delete;
    ~TCJSAPIParsChecker() override;

    /// A new empty TCJSParameter.
    TCString* createString() override;

    int profileID() const { return profileId_; }
    const TCString& name() const { return profileName_; }
    const TCString& caption() const { return profileCaption_; }
    int skLifeDays() const { return lifeDays_; }
    /// The parameter at index i; throws TCArraysLimitException outside the list.
    TCJSParameter* at(int i) const;

    /// Reads a description and appends its parameters: 0, or 0xC0800049 (journalled) for a text
    /// that does not parse, has no member, has no "fields" or holds an element without "name"
    /// (the parameters before that element stay).
    KvoStatus setupParameterList(const TCString& json);
    /// Reads the profile's description from tmpl (the built-in one when tmpl is null or has none).
    /// 0, or 0x80800005 when the built-in one was used; setupParameterList's failure otherwise.
    /// The profile number is set only on success.
    KvoStatus initFromTemplate(TKvoP12Template* tmpl, int profileId);
    /// Profile number -1, empty name and caption, no parameters.
    void clear();

    /// The parameter named name without regard to case, or null.
    TCJSParameter* byName(const TCString& name) const;
    /// The parameter's optional flag; true for a name the list does not hold.
    bool isParamOptional(const TCString& name) const;
    /// Whether list holds name, compared without regard to case.
    static bool haseParam(const TCStringList& list, const char* name);

    /// The names of the required (kRequired) and/or optional (kOptional) parameters in list order,
    /// separated by separator, delivered by copyString into out (in/out *size). out, when it has
    /// room, is emptied first. 0xC0800025 for an empty list; copyString's statuses.
    KvoStatus getParameterList(char* out, unsigned* size, unsigned what, char separator) const;
    /// The caption / default value of the parameter named name into buf (room size), cut to
    /// size - 1 characters. 0; 0xC0800025 for an empty list; 0xC0800011 for an unknown name;
    /// 0xC0800005 for an empty default value (buf emptied) or a null buf; 0xC0800006 when size is
    /// 0 (nothing written).
    KvoStatus getParameterCaption(char* buf, unsigned size, const char* name) const;
    KvoStatus getParameterDefValue(char* buf, unsigned size, const char* name) const;
    /// Fills the record (flags, caption, default value; its first 4 bytes untouched): 0,
    /// 0xC0800025 for an empty list, 0xC0800011 for an unknown name, 0xC0800005 for a null record.
    KvoStatus getParameterInfo(TKvoParameterInfo* info, const char* name) const;
    /// Checks a parameter text (lines split at ';' and line feeds, CR LF too): 0; 0xC0800025 for an
    /// empty list; 0xC0800014 for a line without a name (the line into errBuf); 0xC0800005 for a
    /// required parameter that is missing or empty (its name into errBuf, a journal line). errBuf
    /// (room errSize) may be null; nothing is written into it when errSize is 0.
    KvoStatus checkParamString(const char* text, char* errBuf, unsigned errSize) const;

    /// Delivers s. buf null: *size = length + 1 and 0, or 0xC0800005 without size. *size shorter
    /// than length + 1: the first *size - 1 characters and a NUL (nothing for *size 0), *size kept,
    /// 0xC0800006. Otherwise the text and its NUL, *size = length (when given), 0.
    static KvoStatus copyString(const TCString& s, char* buf, unsigned* size);

private:
    int32_t profileId_ = -1;
    TCString profileName_;
    TCString profileCaption_;
    int32_t lifeDays_ = kDefaultLifeDays;
};
