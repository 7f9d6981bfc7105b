// The parameter checker: a profile's JSON parameter description read into a list of parameters,
// the questions a client asks about them, and the check of a parameter text.
#include <pkiapi/TCJSAPIParsChecker.h>

#include "default_params_descr_impl.h"
#include "req_params_impl.h"

#include <baselib/byte_order.h>
#include <baselib/journal.h>
#include <pkicore/keys/TCJSParser.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>

#include <cstring>

namespace {

// Answers a client's questions from one list, in which each element is a parameter's name that
// also carries its caption, default value and optional flag. initFromTemplate picks the JSON
// description and setupParameterList turns it into elements; clear() has to come before another
// load, because loading only appends. The getters and checkParamString then look names up without
// regard to case, and report KVO_E_NOT_INITIALIZED while the list is empty. Text goes out through
// two helpers: copyCut shortens it silently, copyString reports a short buffer.
constexpr const char* kLocalityName = "LOCALITY_NAME";
// Linked to kLocalityName in checkParamString: a city that strIsKiev accepts waives a required
// region.
constexpr const char* kStateName = "STATE_OR_PROVINCE_NAME";

// Copies at most room - 1 characters of text and ends the buffer with a NUL at room - 1, the rest
// of it zero-filled; a room of 0 writes nothing.
void copyCut(char* buf, unsigned room, const char* text)
{
    if (buf == nullptr || room == 0) {
        return;
    }
    // A room of 4 turns "TITLE" into "TIT" and the NUL; a room of 1 leaves just the NUL. Null text
    // counts as empty.
    std::strncpy(buf, text != nullptr ? text : "", room - 1);
    buf[room - 1] = '\0';
}

} // namespace

TCJSAPIParsChecker::TCJSAPIParsChecker() = default;

TCJSAPIParsChecker::~TCJSAPIParsChecker() = default;

// Has to return the derived type: a plain TCString in the list would make the cast in at()
// undefined.
TCString* TCJSAPIParsChecker::createString()
{
    return new TCJSParameter;
}

TCJSParameter* TCJSAPIParsChecker::at(int i) const
{
    // Every element is made by createString or inserted as a TCJSParameter.
    return static_cast<TCJSParameter*>(TCStringList::at(i));
}

// Appends to whatever the list holds and undoes nothing on failure: the profile fields and the
// parameters inserted before a bad element stay until clear().
KvoStatus TCJSAPIParsChecker::setupParameterList(const TCString& json)
{
    TCJSParser parser(kJsonTokens);
    if (parser.parse(json.c_str(), json.length()) < 0 || parser.root()->nodesCount() == 0) {
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE), "Ошибка разбора описателя параметров профиля!");
        return KVO_E_PARSE;
    }
    TCJSNode* root = parser.root();
    // The profile is the root's first member and its key is the profile's name, "pf_Default" in
    // the built-in description. The node count checked above guarantees that this member exists.
    const TCJSNode* profile = root->at(0);
    profileName_ = profile->name();
    profileCaption_ = profile->getStringValue("caption", "");
    lifeDays_ = profile->getIntValue("startKeysLifeDays", kDefaultLifeDays);

    const TCJSNode* fields = root->firstThat("fields", false);
    if (fields == nullptr) {
        BX_HLogFmtText(static_cast<int>(KVO_E_PARSE),
                       "В описателе параметров профиля отсутствует список полей \"fields\"!");
        return KVO_E_PARSE;
    }
    // An empty "fields" list still gives status 0, but count() then stays 0 and the getters answer
    // KVO_E_NOT_INITIALIZED.
    for (int i = 0; i < fields->nodesCount(); ++i) {
        const TCJSNode* element = fields->at(i);
        // The name is the key of every later lookup, so one nameless element fails the whole
        // description instead of being skipped.
        const TCString name = element->getStringValue("name", "");
        if (name.isEmpty()) {
            BX_HLogFmtText(static_cast<int>(KVO_E_PARSE),
                           "Ошибка разбора элемента масива параметров описателя профиля!");
            return KVO_E_PARSE;
        }
        auto* parameter = new TCJSParameter(name.c_str());
        parameter->setDefValue(element->getStringValue("default", ""));
        parameter->setCaption(element->getStringValue("caption", ""));
        // A parameter that says nothing about being optional is required.
        parameter->setOptional(element->getBoolValue("optional", false));
        insert(parameter);
    }
    return 0;
}

// Expects a cleared list. The profile number is stored only after a successful load, since
// Kvo_PCHK_SetProfileID returns at once when the number it is given is already set; storing it
// earlier would make a failed load look done.
KvoStatus TCJSAPIParsChecker::initFromTemplate(TKvoP12Template* tmpl, int profileId)
{
    TCString description;
    const bool own = tmpl != nullptr && tmpl->getProfileParamsDescriptor(profileId, description);
    if (!own) {
        description = kvo::pkiapi::kDefaultParamsDescription;
    }
    const KvoStatus st = setupParameterList(description);
    if (st != 0) {
        return st;
    }
    profileId_ = profileId;
    // KVO_W_DEFAULT_DESCR is nonzero, yet the list is filled and usable: it tells the caller that
    // the built-in description was taken.
    return own ? 0 : KVO_W_DEFAULT_DESCR;
}

void TCJSAPIParsChecker::clear()
{
    // No longer matches the profile loaded before, so Kvo_PCHK_SetProfileID with that number loads
    // it again.
    profileId_ = -1;
    profileName_.clear();
    profileCaption_.clear();
    lifeDays_ = kDefaultLifeDays;
    freeAll();
}

// A linear search in which the first match wins. The result points into the list, so it must not
// be kept across clear().
TCJSParameter* TCJSAPIParsChecker::byName(const TCString& name) const
{
    for (int i = 0; i < count(); ++i) {
        if (at(i)->compareIC(name.c_str()) == 0) {
            return at(i);
        }
    }
    return nullptr;
}

bool TCJSAPIParsChecker::isParamOptional(const TCString& name) const
{
    const TCJSParameter* p = byName(name);
    // A name the description doesn't know counts as optional, so checkParamString lets it through
    // even with an empty value.
    return p == nullptr || p->isOptional();
}

bool TCJSAPIParsChecker::haseParam(const TCStringList& list, const char* name)
{
    for (int i = 0; i < list.count(); ++i) {
        if (list.at(i)->compareIC(name != nullptr ? name : "") == 0) {
            return true;
        }
    }
    return false;
}

// The bits of what choose required names, optional names or both; with neither bit the text is
// empty. From the built-in description kRequired alone gives "COUNTRY_NAME".
KvoStatus TCJSAPIParsChecker::getParameterList(char* out, unsigned* size, unsigned what, char separator) const
{
    // An out without a stated room is the caller's word that the text fits.
    if (out != nullptr && (size == nullptr || *size > 0)) {
        out[0] = '\0';
    }
    if (count() == 0) {
        return KVO_E_NOT_INITIALIZED;
    }
    TCString names;
    bool any = false;
    for (int i = 0; i < count(); ++i) {
        const TCJSParameter* p = at(i);
        if ((what & (p->isOptional() ? kOptional : kRequired)) == 0) {
            continue;
        }
        // A NUL separator would end the text at the first name: the names are then joined bare.
        if (any && separator != '\0') {
            names += TCString(separator);
        }
        names += *p;
        any = true;
    }
    return copyString(names, out, size);
}

namespace {

// The first steps of a text getter: the buffer is checked and emptied (nothing written when it has
// no room), then the parameter is looked up; its status, with the parameter in *found.
KvoStatus parameterForText(const TCJSAPIParsChecker& checker, char* buf, unsigned size, const char* name,
                           const TCJSParameter** found)
{
    if (buf == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (size == 0) {
        return KVO_E_BUFFER_TOO_SMALL;
    }
    buf[0] = '\0';
    // Asked before the lookup, so that a checker with no profile loaded is told apart from an
    // unknown name.
    if (checker.count() == 0) {
        return KVO_E_NOT_INITIALIZED;
    }
    *found = checker.byName(TCString(name));
    return *found == nullptr ? KVO_E_NO_ITEM_CLASS : 0;
}

} // namespace

KvoStatus TCJSAPIParsChecker::getParameterCaption(char* buf, unsigned size, const char* name) const
{
    const TCJSParameter* p = nullptr;
    const KvoStatus st = parameterForText(*this, buf, size, name, &p);
    if (st != 0) {
        return st;
    }
    // A caption longer than the buffer is cut and the status is still 0.
    copyCut(buf, size, p->caption().c_str());
    return 0;
}

KvoStatus TCJSAPIParsChecker::getParameterDefValue(char* buf, unsigned size, const char* name) const
{
    const TCJSParameter* p = nullptr;
    const KvoStatus st = parameterForText(*this, buf, size, name, &p);
    if (st != 0) {
        return st;
    }
    // An empty default is reported as a missing one, with buf already emptied: COUNTRY_NAME of the
    // built-in description gives "ua", COMMON_NAME gives this status.
    if (p->defValue().isEmpty()) {
        return KVO_E_MISSING_PARAM;
    }
    copyCut(buf, size, p->defValue().c_str());
    return 0;
}

KvoStatus TCJSAPIParsChecker::getParameterInfo(TKvoParameterInfo* info, const char* name) const
{
    if (info == nullptr) {
        return KVO_E_MISSING_PARAM;
    }
    if (count() == 0) {
        return KVO_E_NOT_INITIALIZED;
    }
    const TCJSParameter* p = byName(TCString(name));
    if (p == nullptr) {
        return KVO_E_NO_ITEM_CLASS;
    }
    // Written byte by byte in little-endian order, so the record reads the same whatever the
    // host's byte order. Unlike getParameterDefValue, an empty default is no error here.
    kvo::bytes::storeLe32(info->flags, p->isOptional() ? KVO_PARAM_OPTIONAL : 0u);
    copyCut(info->caption, sizeof info->caption, p->caption().c_str());
    copyCut(info->defValue, sizeof info->defValue, p->defValue().c_str());
    info->end = 0;
    return 0;
}

// Works in two passes: the lines of the text are checked and their names gathered, then every
// required parameter is looked for among those names. The first fault ends the check and puts the
// offending line or name into errBuf, which may be null; on success errBuf is left untouched.
KvoStatus TCJSAPIParsChecker::checkParamString(const char* text, char* errBuf, unsigned errSize) const
{
    if (count() == 0) {
        return KVO_E_NOT_INITIALIZED;
    }
    TCStringList lines;
    kvo::pkiapi::splitParamLines(text, lines);
    TCStringList given;
    bool localitySeen = false;
    bool kiev = false;
    for (int i = 0; i < lines.count(); ++i) {
        const TCString& line = *lines.at(i);
        if (line.isEmpty()) {
            continue;
        }
        const TCString name = line.name();
        if (name.isEmpty()) {
            // There is no name to report, so the whole line is given back.
            copyCut(errBuf, errSize, line.c_str());
            return KVO_E_BAD_STRUCTURE;
        }
        const TCString value = line.value();
        // With the built-in description an empty COUNTRY_NAME stops here, while an empty TITLE
        // passes and counts as given.
        if (value.isEmpty() && !isParamOptional(name)) {
            copyCut(errBuf, errSize, name.c_str());
            return KVO_E_MISSING_PARAM;
        }
        // Only the first LOCALITY_NAME decides about the region; later ones change nothing.
        if (!localitySeen && name.compareIC(kLocalityName) == 0) {
            localitySeen = true;
            kiev = strIsKiev(value.c_str());
        }
        given.add(name);
    }
    for (int i = 0; i < count(); ++i) {
        const TCJSParameter* param = at(i);
        if (param->isOptional() || (kiev && param->compareIC(kStateName) == 0)) {
            continue;
        }
        if (!haseParam(given, param->c_str())) {
            copyCut(errBuf, errSize, param->c_str());
            // The caption comes from the description: an argument of the line, never its format.
            BX_HLogFmtText(static_cast<int>(KVO_E_MISSING_PARAM),
                           "В строке параметров запроса не задан обязательный параметр \"%s\"!",
                           param->caption().c_str());
            return KVO_E_MISSING_PARAM;
        }
    }
    return 0;
}

// *size means two things on the way out: with a null buf it is the room needed, NUL included;
// after a copy it is the length without the NUL. "COUNTRY_NAME" gives 13, then 12. A null size
// skips the room check.
KvoStatus TCJSAPIParsChecker::copyString(const TCString& s, char* buf, unsigned* size)
{
    const unsigned length = s.length();
    if (buf == nullptr) {
        if (size == nullptr) {
            return KVO_E_MISSING_PARAM;
        }
        *size = length + 1;
        return 0;
    }
    if (size != nullptr && *size < length + 1) {
        if (*size > 0) {
            // The room is at most the text's length here, so the read stays inside s. A room of 5
            // yields "COUN" and the NUL, and *size keeps its value.
            std::memcpy(buf, s.c_str(), *size - 1);
            buf[*size - 1] = '\0';
        }
        return KVO_E_BUFFER_TOO_SMALL;
    }
    if (size != nullptr) {
        *size = length;
    }
    std::memcpy(buf, s.c_str(), length + 1);
    return 0;
}
