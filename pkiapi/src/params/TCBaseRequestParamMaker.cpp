// The request parameter maker: construction, profile and pattern, the parameter lines that fill
// the subject and extension templates, custom extensions and purposes, and the request checks.
#include <pkiapi/TCBaseRequestParamMaker.h>

#include <cstring>
#include <memory>
#include <utility>

#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/ossl/nids/kvo_objects.h>

#include "TCXSetGenReqValue.h"
#include "req_params_impl.h"

namespace {

// Names that setReqParams treats itself instead of leaving them to the general lookup of
// setParameter. They are matched against the client's text, so their spelling is part of the input
// format.
const char* const kCustomRights = "CUSTOM_RIGTHS";
const char* const kLocalityName = "LOCALITY_NAME";
const char* const kStateName = "STATE_OR_PROVINCE_NAME";

} // namespace

namespace kvo::pkiapi {

bool oidShortName(const char* text, TCString& shortName)
{
    if (text == nullptr || *text == '\0') {
        return false;
    }
    const int nid = Kvo_OBJ_txt2nid(text);
    if (nid != 0) {
        const char* sn = Kvo_OBJ_nid2sn(nid);
        if (sn == nullptr) {
            return false;
        }
        shortName = sn;
        return true;
    }
    TCString made("sn");
    made += text;
    made.removeChars(".", '\0');
    if (Kvo_RegisterOID(text, made.c_str(), text) == 0) {
        return false;
    }
    shortName = made;
    return true;
}

// A trial build: the extension made here is freed on return, and only the fact that it could be
// made is reported.
bool buildsExtension(TCX509ExtEntry& entry)
{
    const std::unique_ptr<x509v3ext> ext(entry.createV3Ext());
    return ext != nullptr;
}

// Splits at semicolons and line feeds: "A=1;B=2" gives "A=1" and "B=2". Null or empty text gives
// one empty line, and a separator at the end gives an empty last line, so callers must expect
// empty lines.
void splitParamLines(const char* text, TCStringList& lines)
{
    const char* p = text != nullptr ? text : "";
    while (true) {
        const std::size_t n = std::strcspn(p, ";\n");
        // A text written with CR LF line ends: the carriage return belongs to the line end, not to
        // the value. A carriage return anywhere else is the value's own.
        const std::size_t kept = p[n] == '\n' && n > 0 && p[n - 1] == '\r' ? n - 1 : n;
        TCString line;
        line.setString(p, static_cast<unsigned>(kept));
        lines.add(line);
        // Tested after the line is added, so that a last line without a separator is kept.
        if (p[n] == '\0') {
            break;
        }
        // The step uses n, not kept: for "A=1\r\n" n is 4 and kept is 3, and p moves by 5, past
        // the line feed.
        p += n + 1;
    }
}

} // namespace kvo::pkiapi

// ---- construction ------------------------------------------------------------------------------

TCBaseRequestParamMaker::TCBaseRequestParamMaker() : template_(&ownTemplate_) {}

TCBaseRequestParamMaker::TCBaseRequestParamMaker(TCXProfileDescriptor* profile, TKvo509Csp* csp)
    : template_(&ownTemplate_)
{
    if (profile != nullptr) {
        setProfile(profile);
    }
    csp_ = csp;
}

TCBaseRequestParamMaker::~TCBaseRequestParamMaker() = default;

// ---- profile and pattern -----------------------------------------------------------------------

void TCBaseRequestParamMaker::setProfile(TCXProfileDescriptor* profile)
{
    // Changing the profile reloads the template lists and so discards values already entered in
    // them. Parameters and the pattern must therefore be set after the profile, not before it.
    profile_ = profile;
    fillFromProfile();
}

void TCBaseRequestParamMaker::fillFromProfile()
{
    // The records of unread extensions describe entries of the lists freed below, so they go
    // together with them.
    unreadExts_.clear();
    nameList_.freeAll();
    editExts_.freeAll();
    fullExts_.freeAll();
    // Without a profile the lists stay empty and the title keeps its last text.
    if (profile_ == nullptr) {
        return;
    }
    profile_->intNameList(nameList_);
    profile_->intEditExtList(editExts_);
    profile_->intExtList(fullExts_);
    title_.printf("Генерация ключей %s", profile_->genitiveCaption.c_str());
}

KvoStatus TCBaseRequestParamMaker::setProfileID(int id)
{
    // An unregistered number is refused before anything changes: the profile in use and its filled
    // lists stay.
    TCXProfileDescriptor* p = getXProfileInt(id);
    if (p == nullptr) {
        return KVO_E_BAD_PROFILE;
    }
    setProfile(p);
    return 0;
}

// Takes the registered profile of the number, or else a copy of profile 0 under that number. If 57
// is not registered, profile_ ends up pointing to a copy whose number is 57, and later calls that
// read profile_->number see 57.
KvoStatus TCBaseRequestParamMaker::useProfileOrDefault(int id)
{
    if (setProfileID(id) == 0) {
        return 0;
    }
    const TCXProfileDescriptor* def = getXProfileInt(0);
    if (def == nullptr) {
        return KVO_E_BAD_PROFILE;
    }
    // The registered default profile is shared by the whole process: renumber a copy of it. The
    // copy's object is the one of the new number's identifier, made as a registered profile's is
    // (the default's name and caption, held by the default's own object, are left off). A number
    // without an identifier (a negative one) is refused rather than left to make requests under
    // the default's identifier.
    auto own = std::make_unique<TCXProfileDescriptor>(*def);
    own->number = id;
    if (!own->initAdditionalExts()) {
        return KVO_E_BAD_PROFILE;
    }
    // The order matters: profile_ may still point to the copy held from an earlier call, which the
    // assignment below frees. Moving the pointer does not move the object, so profile_ stays valid
    // afterwards.
    setProfile(own.get());
    ownDefault_ = std::move(own);
    return 0;
}

void TCBaseRequestParamMaker::setPattern(TKvo509* cert)
{
    // The certificate is kept by pointer and is read again by later calls, so it must outlive its
    // use here. Null just drops the pattern; values already taken from an earlier one stay in the
    // lists.
    pattern_ = cert;
    if (cert == nullptr) {
        return;
    }
    if (TX509v3ExtList* exts = cert->getExtList()) {
        x509Exts_.setFrom(*exts);
    } else {
        x509Exts_.clear();
    }
    x509Exts_.delEKUTempFlag();
    // Cleared once, before both fills, because each of them appends its own records.
    unreadExts_.clear();
    fillFromPattern(editExts_);
    fillFromPattern(fullExts_);
    if (const TKvo509Name* subject = cert->getSubject()) {
        nameList_.valuesFromName(*subject);
    }
    title_.printf("Смена ключей%s %s, владелец: \"%s\"", cert->getKindDescirption(false).c_str(),
                  profile_ != nullptr ? profile_->genitiveCaption.c_str() : "", cert->commonName().c_str());
}

// Copies the certificate's values into the templates of the same nid; templates the certificate
// has no extension for keep their values.
void TCBaseRequestParamMaker::fillFromPattern(TCXExtList& templates)
{
    for (int i = 0; i < templates.count(); ++i) {
        TCX509ExtEntry* entry = templates.at(i);
        x509v3ext* ext = entry != nullptr ? x509Exts_.byNid(entry->getNid()) : nullptr;
        if (ext == nullptr) {
            continue;
        }
        // A template without an object names no extension of the certificate.
        if (!entry->getValueFromExt(ext) && entry->getNid() != 0 && entry->takesOwnValue()) {
            // The value is stored as it stands after the failed read, so that prepareParams can
            // tell whether a parameter has replaced it since.
            unreadExts_.push_back({entry->getNid(), entry->Value()});
        }
    }
}

// ---- parameters --------------------------------------------------------------------------------

bool TCBaseRequestParamMaker::addParameter(const char* path, const TCString& value, TCXEditsList* list)
{
    if (path == nullptr || list == nullptr) {
        return false;
    }
    // The path is tried first and the name only if that finds nothing. No entry is created here:
    // an unknown parameter answers false.
    TCXEditsEntry* entry = list->findByPath(path);
    if (entry == nullptr) {
        entry = list->findByName(path, true);
    }
    if (entry == nullptr) {
        return false;
    }
    entry->setValue(value);
    return true;
}

bool TCBaseRequestParamMaker::addSubjectParameter(const char* path, const TCString& value)
{
    return addParameter(path, value, &nameList_);
}

bool TCBaseRequestParamMaker::addExtParameter(const char* path, const TCString& value)
{
    // The value goes to the editable list and reaches the request's extensions only through
    // prepareParams.
    return addParameter(path, value, &editExts_);
}

bool TCBaseRequestParamMaker::addEKUFlag(const TCString& purpose)
{
    if (TCX509ExtEntry* eku = fullExts_.findEntry("extendedKeyUsage")) {
        const TCString previous = eku->getValue();
        // A plain text search: a purpose contained in one already listed counts as present.
        if (previous.pos(purpose) >= 0) {
            return true;
        }
        // A usage given in a form that takes no list of names (encoded bytes) would build nothing
        // with a purpose appended and go missing from the request: the purpose is refused instead.
        const bool built = kvo::pkiapi::buildsExtension(*eku);
        // With "clientAuth" listed and "sn1234" asked for, the new value is "clientAuth,sn1234".
        TCString value(previous);
        value += ",";
        value += purpose;
        eku->setValue(value);
        // Only a change from buildable to not buildable is undone. An entry that built nothing
        // beforehand keeps the added purpose, since the purpose is not what broke it.
        if (built && !kvo::pkiapi::buildsExtension(*eku)) {
            eku->setValue(previous);
            return false;
        }
        return true;
    }
    fullExts_.addEntry(TCFString("extendedKeyUsage?set:%s", purpose.c_str()).c_str());
    return true;
}

bool TCBaseRequestParamMaker::addCustomExt(const TCString& text)
{
    if (text.length() < 2) {
        return false;
    }
    const char* p = text.c_str();
    const bool critical = *p == '!';
    if (critical) {
        ++p;
    }
    const char* colon = std::strchr(p, ':');
    if (colon == nullptr || colon == p || colon[1] == '\0') {
        return false;
    }
    TCString oid;
    oid.setString(p, static_cast<unsigned>(colon - p));
    const TCString value(colon + 1);
    TCString shortName;
    if (!kvo::pkiapi::oidShortName(oid.c_str(), shortName)) {
        return false;
    }
    TCX509ExtEntry* entry = fullExts_.findEntry(shortName);
    const bool added = entry == nullptr;
    TCString previous;
    if (added) {
        const TCFString line(critical ? "!%s?bin:" : "%s?bin:", shortName.c_str());
        entry = static_cast<TCX509ExtEntry*>(fullExts_.addEntry(line.c_str()));
        if (entry == nullptr) {
            return false;
        }
    } else if (!entry->isSimple()) {
        return false;
    } else {
        // For an entry already present only the value is replaced: a leading '!' in the text has
        // no effect on it. The old value is kept for the way back below.
        previous = entry->getValue();
    }
    entry->setValue(value);
    // A value the extension cannot be built from (for a binary one, anything but whole pairs of
    // hexadecimal digits) would leave the extension out of the request without a word.
    if (!kvo::pkiapi::buildsExtension(*entry)) {
        // Either branch puts the list back as it was before the call; an identifier registered on
        // the way stays registered.
        if (added) {
            fullExts_.free(entry);
        } else {
            entry->setValue(previous);
        }
        return false;
    }
    return true;
}

void TCBaseRequestParamMaker::assignChallengePassword(const char* password)
{
    challengePassword_ = password != nullptr ? password : "";
}

KvoStatus TCBaseRequestParamMaker::setParameter(const TCString& name, const TCString& value)
{
    // An unknown name and a value its handler refuses give the same status.
    const TCXSetGenReqValue* entry = kvo::pkiapi::findGenReqValue(name);
    if (entry == nullptr || !entry->apply(value, this)) {
        return KVO_E_PARSE;
    }
    return 0;
}

// Applies the text in three steps: a search for the locality, the lines in their order, then the
// custom purposes. It stops at the first failure, and lines applied before that stay applied.
KvoStatus TCBaseRequestParamMaker::setReqParams(const char* text)
{
    TCStringList lines;
    kvo::pkiapi::splitParamLines(text, lines);

    // Found out in a pass of its own, because the state line may stand before the locality line it
    // depends on. The first locality line decides.
    bool skipState = false;
    for (int i = 0; i < lines.count(); ++i) {
        const TCString* line = lines.at(i);
        if (!line->isEmpty() && line->name().compareIC(kLocalityName) == 0) {
            skipState = strIsKiev(line->value().c_str());
            break;
        }
    }

    // The name is the client's text: an argument of the line, never its format.
    const auto refuse = [](int line, const TCString& name, KvoStatus status) {
        BX_HLogFmtText(static_cast<int>(status), "Строка %d. Обработка параметра \"%s\". %s", line,
                       name.c_str(), KvoGetErrorText(static_cast<int32_t>(status)));
        return status;
    };

    TCString rights;
    TCString rightsName;
    int rightsLine = -1;
    for (int i = 0; i < lines.count(); ++i) {
        const TCString* line = lines.at(i);
        if (line->isEmpty()) {
            continue;
        }
        const TCString name = line->name();
        const TCString value = line->value();
        if (name.isEmpty() || value.isEmpty()) {
            return KVO_E_BAD_STRUCTURE;
        }
        // Put aside until the other lines are applied. If the name occurs more than once, the last
        // line replaces the earlier ones.
        if (name.compareIC(kCustomRights) == 0) {
            rights = value;
            rightsName = name;
            rightsLine = i;
            continue;
        }
        if (skipState && name.compareIC(kStateName) == 0) {
            continue;
        }
        const KvoStatus status = setParameter(name, value);
        if (status != 0) {
            // The line number in the journal is the index i, which starts at 0 and counts empty
            // lines too.
            return refuse(i, name, status);
        }
    }

    if (rightsLine >= 0) {
        TCStringList oids(rights, ',');
        for (int i = 0; i < oids.count(); ++i) {
            TCString oid(*oids.at(i));
            oid.trim();
            TCString shortName;
            if (!kvo::pkiapi::oidShortName(oid.c_str(), shortName)) {
                return KVO_E_PARSE;
            }
            if (!addEKUFlag(shortName)) {
                return refuse(rightsLine, rightsName, KVO_E_PARSE);
            }
        }
    }
    return 0;
}

// Must bear being run twice: createNewCSP0 and createNewCSP_ex call it themselves and then again
// through generateKeys.
KvoStatus TCBaseRequestParamMaker::prepareParams(const TCFlags<unsigned long>& /*flags*/)
{
    // Merging builds the request's extension from the template in place of the certificate's:
    // one that kept a value of its own would put that value there, or leave the extension out.
    for (const UnreadExt& unread : unreadExts_) {
        // Both lists are searched because an earlier run may already have moved the entry to the
        // full list.
        TCXEditsEntry* entry = editExts_.entrybyNid(unread.nid);
        if (entry == nullptr) {
            entry = fullExts_.entrybyNid(unread.nid);
        }
        // An entry whose value has changed since setPattern is accepted; giving it the same value
        // again does not count as a change.
        if (entry != nullptr && entry->Value() == unread.value) {
            const char* sn = Kvo_OBJ_nid2sn(unread.nid);
            BX_HLogFmtText(static_cast<int>(KVO_E_PARSE),
                           "Перенос расширения \"%s\" из сертификата \"%s\". %s",
                           OBJ_sn2ln(sn != nullptr ? sn : "").c_str(),
                           pattern_ != nullptr ? pattern_->commonName().c_str() : "",
                           KvoGetErrorText(static_cast<int32_t>(KVO_E_PARSE)));
            return KVO_E_PARSE;
        }
    }
    // The move comes first, since the merge reads only the full list: in the other order the
    // edited values would not reach x509Exts_, from which the requests are built.
    fullExts_.moveFrom(&editExts_, true);
    x509Exts_.mergeExt(&fullExts_);
    return 0;
}

void setFlagsValue(TCXExtList* list, const char* extName, const char* member, int word, int mask,
                   const char* type, bool dropEmpty)
{
    if (list == nullptr || extName == nullptr || member == nullptr) {
        return;
    }
    // A mask of several bits needs all of them: word 6 with mask 2 is on, but with mask 3 it is
    // off, since 6 & 3 is 2.
    const bool on = (word & mask) == mask;
    const TCFString line("%s?%s:%s", extName, type != nullptr ? type : "", member);
    TCXEditsEntry* found = list->findByName(extName, false);
    if (found != nullptr) {
        TCXEditsList* members = found->getSubEntries();
        // A scratch entry that describes the member to add or delete; it is freed when this block
        // is left.
        std::unique_ptr<TCXEditsEntry> entry(members->newEntry(member));
        if (on) {
            members->addEntry(*entry);
        } else {
            members->deleteEntry(*entry);
        }
        // The sub-entries belong to the found entry, so members must not be used after this.
        if (dropEmpty && members->count() == 0) {
            list->free(found);
        }
        return;
    }
    // With no entry present there is nothing to switch off, so only a set flag has an effect,
    // creating the entry together with its first member.
    if (on) {
        list->addEntry(line.c_str());
    }
}

// ---- request checks ----------------------------------------------------------------------------

KvoStatus TCBaseRequestParamMaker::checkReqObligatoryPars(TKvo509Req* req, bool /*flag*/)
{
    TCXProfileDescriptor* profile = req != nullptr ? req->profile() : nullptr;
    if (profile == nullptr) {
        return 0;
    }
    // Loads the profile's empty templates, to be filled from the request below. This replaces
    // whatever the maker held before, so the check is not for a maker with parameters still to be
    // used.
    setProfile(profile);
    if (TX509v3ExtList* exts = req->getExtList()) {
        editExts_.getExtValues(exts);
    }
    if (const TKvo509Name* subject = req->getSubject()) {
        nameList_.valuesFromName(*subject);
    }
    TCStringList missing;
    // Both checks run before either result is tested, so that the message names the missing fields
    // of the subject and of the extensions together.
    const bool subjectFilled = nameList_.checkEmpty(true, &missing);
    const bool extsFilled = editExts_.checkEmpty(true, &missing);
    if (subjectFilled && extsFilled) {
        return 0;
    }
    // The profile may strike names from the list; if none remain, the request passes.
    profile->removeHiddenMissingAttrs(&missing);
    if (missing.count() == 0) {
        return 0;
    }
    TCString text;
    text.printf(
        "Контроль заполнения полей %s в запросе на сертификат ключей владельца \"%s\". Не заполнены поля: ",
        "атрибутов", req->commonName().c_str());
    for (int i = 0; i < missing.count(); ++i) {
        text.cat_printf("\"%s\",", OBJ_sn2ln(missing.at(i)->c_str()).c_str());
    }
    // Each name is written with a comma after it, so the last comma is cut. The list cannot be
    // empty here.
    text.cutLast();
    // The text holds the owner's name, so it is passed as an argument and not as the format.
    BX_HLogFmtText(static_cast<int>(KVO_E_MISSING_PARAM), "%s", text.c_str());
    return KVO_E_MISSING_PARAM;
}

int TCBaseRequestParamMaker::checkProfileExtsInReq(TKvo509Req* req)
{
    TCXProfileDescriptor* profile = req != nullptr ? req->profile() : nullptr;
    if (profile == nullptr) {
        return 0;
    }
    setProfile(profile);
    TX509v3ExtList* exts = req->getExtList();
    if (exts == nullptr) {
        return 0;
    }
    for (int i = 0; i < fullExts_.count(); ++i) {
        TCX509ExtEntry* entry = fullExts_.at(i);
        // An extension the request already has is left alone, even if its value differs from the
        // profile's.
        if (entry == nullptr || exts->byNid(entry->getNid()) != nullptr) {
            continue;
        }
        if (x509v3ext* ext = entry->createV3Ext()) {
            exts->insert(ext);
        }
    }
    // The answer is the number of the profile's templates, not of the extensions inserted: with 5
    // templates, 2 of them already in the request, at most 3 are added and 5 is returned.
    return fullExts_.count();
}
