// Client set-up: the built-in profile table and its object identifiers, the default profile and
// its print template, the request-parameter table and its setters, profile captions and object
// registration.
#include <pkiapi/kvo_init.h>

#include <memory>

#include <baselib/TCString.h>
#include <pkiapi/TCBaseRequestParamMaker.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/object_routines.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include "TCXSetGenReqValue.h"
#include "api_guard_impl.h"
#include "client_start_impl.h"

#include <atomic>

#include <baselib/journal.h>

namespace {

// Prepares the process-wide tables that the client functions rely on. Kvo_Initalize sets up the
// built-in profiles' objects and the default profile while the default profile list is empty, then
// fills the request-parameter table and raises the started flag, which requireClientStart tests.
// Each table entry pairs a parameter name with a setter and a path, and through that setter a
// value reaches the TCBaseRequestParamMaker. Kvo_GetProfileName reads constant data and needs no
// set-up.
struct ProfileRow
{
    const char* shortName;
    // Unique within kProfiles, so the order of the rows does not affect Kvo_GetProfileName. Number
    // 0 has no row: it belongs to the default profile.
    int id;
    const char* caption;
};

const ProfileRow kProfiles[] = {
    {"pf_rootCA", 1, "Центр сертификации"},
    {"pf_radm", 110, "Администратор регистрации"},
    {"pf_OPR id", 111, "Оператор регистрации"},
    {"pf_CASecAdmin", 102, "Администратор безопасности ЦС"},
    {"pf_CAOper", 103, "Администратор сертификации"},
    {"pf_CAAdmin", 104, "Администратор ЦС"},
    {"pf_tsp", 20, "Служба выдачи меток времени"},
    {"pf_ocsp", 21, "Сервер OCSP"},
    {"pf_InetUser", 5, "Клиент банка"},
    {"pf_InetUserSPD", 7, "Клиент банка(СПД)"},
    {"pf_BankApp", 6, "Технолог приложений"},
    {"pf_OperCC", 112, "Оператор ЦПЗ"},
    {"pf_user", 3, "Пользователь"},
    {"pf_org", 4, "Организация"},
};

// The default certificate profile (number 0) as a profile element.
const char* const kDefaultProfileXml =
    "<pf_csDefault id=\"0\" capt=\"По умолчанию\" g_capt=\"\" "
    "subj=\"CN?~,O?~,OU?~,SN?~,GN?~,title?~,ST?~,L?~,street?~,postalCode?~,postalAddress?~,C=UA\" "
    "lifeDays=\"365\" template=\"default_e\" flags=\"0\">"
    "<presetExts>"
    "<keyUsage type=\"set\" crit=\"yes\" val=\"digitalSignature,nonRepudiation\"/>"
    "<extendedKeyUsage type=\"set\" val=\"emailProtection\"/>"
    "</presetExts>"
    "<editedExts>"
    "<subjectAltName>"
    "<email type=\"str\" capt=\"Эл. адрес\" opts=\"1\"/>"
    "</subjectAltName>"
    "<subjectDirectoryAttributes>"
    "<velmarExtUserID type=\"str\" capt=\"Внешний идентификатор\" opts=\"1\"/>"
    "<velmarPSPNumber type=\"str\" capt=\"Паспортные данные\" opts=\"1\"/>"
    "<cardID type=\"str\" capt=\"Номер удостоверения\" opts=\"1\"/>"
    "<DRFOU_Code type=\"str\" capt=\"ИНН\" opts=\"1\"/>"
    "<EDRPOU_Code type=\"str\" capt=\"ЕДРПОУ\" opts=\"1\"/>"
    "<unzr type=\"str\" capt=\"УНЗР\" opts=\"1\"/>"
    "<telephoneNumber type=\"str\" capt=\"Номер телефона\" opts=\"1\"/>"
    "</subjectDirectoryAttributes>"
    "</editedExts>"
    "</pf_csDefault>";

// The print template of the default profile: signature lines of the owner and of the registration
// administrator below the printed certificate.
const char* const kDefaultPrintXml =
    "<default>"
    "<header></header>"
    "<footer>"
    "[table width=\"100%\"]"
    "[tr][td][br][/td][/tr]"
    "[tr][td]   Владелец:[/td][td align=\"center\"]__________________[/td][/tr]"
    "[tr][td][/td][td align=\"center\"][font size=\"-1\"]подпись[/font][/td][/tr]"
    "[tr][td][br][/td][/tr]"
    "[tr][td]   Администратор регистрации:[/td][td align=\"center\"]__________________[/td]"
    "[td align=\"center\"]__________________[/td][/tr]"
    "[tr][td][/td][td align=\"center\"][font size=\"-1\"]подпись[/font][/td]"
    "[td align=\"center\"][font size=\"-1\"]Дата[/font][/td][/tr]"
    "[/table]"
    "</footer>"
    "</default>";

// ---- setters ----------------------------------------------------------------------------------

bool setSubject(const char* path, const TCString& value, TCBaseRequestParamMaker* maker)
{
    // Without a maker the value has nowhere to go and counts as refused; the on/off setters below
    // accept that case instead.
    return maker != nullptr && maker->addSubjectParameter(path, value);
}

bool setExtension(const char* path, const TCString& value, TCBaseRequestParamMaker* maker)
{
    // The path may name an extension and its member, split by one backslash, as in
    // subjectAltName\email.
    return maker != nullptr && maker->addExtParameter(path, value);
}

// "yes" and "true" in any case, or exactly "1"; any other value is accepted and ignored.
bool isOn(const TCString& value)
{
    // So "YES" and "1" switch on, while "on" or "no" leave the purpose off.
    return value.compareIC("yes") == 0 || value.compareIC("true") == 0 || value == "1";
}

// A purpose the extended key usage cannot take is refused, not dropped without a word.
bool setStampFlag(const char* /*path*/, const TCString& value, TCBaseRequestParamMaker* maker)
{
    // The order of the tests matters: a missing maker or a value such as "no" ends in true before
    // addEKUFlag is reached, so only a purpose that was really asked for can be refused.
    return maker == nullptr || !isOn(value) || maker->addEKUFlag("UAExtKeyUsage_Stamp");
}

bool setHiddenFlag(const char* /*path*/, const TCString& value, TCBaseRequestParamMaker* maker)
{
    return maker == nullptr || !isOn(value) || maker->addEKUFlag("hiddenCert");
}

bool setEnforcedPolicy(const char* /*path*/, const TCString& value, TCBaseRequestParamMaker* maker)
{
    if (maker != nullptr && isOn(value)) {
        // The value is just a switch; the policy identifier is fixed in the entry.
        maker->fullExtensions().addEntry("certificatePolicies?set:1.2.804.2.1.1.1.2.2");
    }
    return true;
}

bool setCustomExt(const char* /*path*/, const TCString& value, TCBaseRequestParamMaker* maker)
{
    // The whole value is handed over and the maker's answer decides whether it is accepted.
    return maker != nullptr && maker->addCustomExt(value);
}

bool setChallengePassword(const char* /*path*/, const TCString& value, TCBaseRequestParamMaker* maker)
{
    if (maker != nullptr) {
        // value is const, so a copy is trimmed: " abc " is assigned as "abc".
        TCString trimmed(value);
        trimmed.trim();
        maker->assignChallengePassword(trimmed.c_str());
    }
    return true;
}

struct ParameterRow
{
    const char* name;
    // Handed to the setter as its first argument; empty in the rows whose setter ignores it.
    const char* path;
    TGenReqSetter setter;
};

// For example, DRFOU leads to setExtension with the path subjectDirectoryAttributes\DRFOU_Code,
// which passes both path and value to addExtParameter. Two names, LOCK_PASSWORD and
// CHALLENGE_PASSWORD, share one setter.
const ParameterRow kParameters[] = {
    {"COMMON_NAME", "cn", setSubject},
    {"COUNTRY_NAME", "c", setSubject},
    {"GIVEN_NAME", "GN", setSubject},
    {"LOCALITY_NAME", "L", setSubject},
    {"STATE_OR_PROVINCE_NAME", "ST", setSubject},
    {"STREET_ADDRESS", "street", setSubject},
    {"POSTAL_ADDRESS", "postalAddress", setSubject},
    {"SURNAME", "SN", setSubject},
    {"TITLE", "title", setSubject},
    {"ORGANIZATION_NAME", "o", setSubject},
    {"ORGANIZATIONAL_UNIT_NAME", "ou", setSubject},
    {"POSTAL_CODE", "postalCode", setSubject},
    {"DRFOU", "subjectDirectoryAttributes\\DRFOU_Code", setExtension},
    {"EDRPOU", "subjectDirectoryAttributes\\EDRPOU_Code", setExtension},
    {"UNZR", "subjectDirectoryAttributes\\unzr", setExtension},
    {"TELEPHONE_NUMBER", "subjectDirectoryAttributes\\telephoneNumber", setExtension},
    {"EXTERNAL_USER_ID", "velmarExtUserID", setExtension},
    {"MAIL", "subjectAltName\\email", setExtension},
    {"PASSPORT", "subjectDirectoryAttributes\\velmarPSPNumber", setExtension},
    {"DIGITAL_STAMP", "", setStampFlag},
    {"CUSTOM_EXT", "", setCustomExt},
    {"HIDDEN", "", setHiddenFlag},
    {"CARD_ID", "subjectDirectoryAttributes\\cardID", setExtension},
    {"ENFORSED", "", setEnforcedPolicy},
    {"SERIAL", "serialNumber", setSubject},
    {"LOCK_PASSWORD", "", setChallengePassword},
    {"CHALLENGE_PASSWORD", "", setChallengePassword},
};

// Can run again: an entry already in the table is pointed at its row's path and setter instead of
// being inserted twice, so pointers obtained from findGenReqValue stay valid. The table has no
// lock, so no other thread may be using it meanwhile.
void registerParameters()
{
    TCStringList& table = kvo::pkiapi::genReqValues();
    for (const ParameterRow& row : kParameters) {
        TCString* found = table.find(row.name);
        if (found != nullptr) {
            // Relies on the table holding TCXSetGenReqValue objects only, as findGenReqValue does
            // too.
            static_cast<TCXSetGenReqValue*>(found)->assignTarget(row.path, row.setter);
        } else {
            table.insert(new TCXSetGenReqValue(row.name, row.path, row.setter));
        }
    }
}

// Parses an XML text into parser; false when it does not read.
bool parseXml(TCXMLNodeParser& parser, const char* text)
{
    parser.setDirectives(false);
    TCString xml(text);
    // A text that parses but leaves no root is refused as well, because the callers pass rootPtr()
    // straight on.
    return parser.doParse(xml) == 0 && parser.rootPtr() != nullptr;
}

} // namespace

namespace kvo::pkiapi {

namespace {

// Atomic because any thread may ask while another runs the set-up. A thread that reads true also
// sees the table writes made before the flag was stored.
std::atomic<bool> g_clientStarted{false};

} // namespace

bool clientStarted()
{
    return g_clientStarted.load();
}

void setClientStarted(bool started)
{
    g_clientStarted.store(started);
}

// Meant to be called before work that needs the profiles; what is put at the head of the journal
// line to tell which call came too early.
KvoStatus requireClientStart(const char* what)
{
    if (clientStarted()) {
        return 0;
    }
    // Without the set-up the profiles are missing, which would otherwise show as a profile fault.
    csHLogFmtText(static_cast<int>(KVO_E_NOT_INITIALIZED),
                  "%s: библиотека не инициализирована, функция Kvo_Initalize не вызывалась", what);
    return KVO_E_NOT_INITIALIZED;
}

bool initDefaultProfile()
{
    // A profile already registered under number 0 is kept, not replaced by the built-in one.
    if (getXProfileInt(0) != nullptr) {
        return true;
    }
    TCXMLNodeParser parser(false);
    if (!parseXml(parser, kDefaultProfileXml)) {
        return false;
    }
    // Held by a unique_ptr so that the descriptor is freed when initProfile refuses the element.
    auto profile = std::make_unique<TCXProfileDescriptor>();
    if (!initProfile(parser.rootPtr(), profile.get())) {
        return false;
    }
    // Ownership is given up before registration, since a unique_ptr still holding the descriptor
    // would delete a registered profile on return. The plain pointer is needed again for the print
    // template.
    TCXProfileDescriptor* registered = profile.release();
    if (!registerXProfile(registered)) {
        return false;
    }
    TCXMLNodeParser prints(false);
    // The print template is an extra: if it does not parse, the profile stays registered and the
    // result is still true.
    if (parseXml(prints, kDefaultPrintXml)) {
        initProfilePrintHeaderFooter(prints.rootPtr(), registered);
    }
    return true;
}

} // namespace kvo::pkiapi

KvoStatus Kvo_Initalize(void)
{
    return kvo::pkiapi::guardStatus([]() -> KvoStatus {
        // Guards against repeating the profile set-up on a later call; a list that already has
        // entries also keeps the default profile from being made here.
        if (getDefPFList()->count() == 0) {
            for (const ProfileRow& row : kProfiles) {
                // Each built-in profile's object as a registered profile gets it: found by its
                // identifier, with the name and caption that no other object holds ("Организация"
                // is the organisation name's).
                TCXProfileDescriptor builtIn(row.shortName, row.caption, "", row.id, nullptr);
                // builtIn is destroyed at the end of each turn, so just the effects of this call
                // outlive the loop.
                builtIn.initAdditionalExts();
            }
            kvo::pkiapi::initDefaultProfile();
        }
        // Outside the condition, so every call restores the built-in paths and setters, even when
        // the profiles were there before.
        registerParameters();
        // Raised last: requireClientStart must not let a caller through before the tables are
        // filled.
        kvo::pkiapi::setClientStarted(true);
        return 0;
    });
}

// Returns constant text that the caller must not free, and never null: 20 gives the caption of
// pf_tsp, while 2, which has no row, gives the fallback text at the end.
const char* Kvo_GetProfileName(int32_t id)
{
    if (id == 0) {
        return "По-умолчанию";
    }
    for (const ProfileRow& row : kProfiles) {
        if (row.id == id) {
            return row.caption;
        }
    }
    return "Неивестный профиль";
}

int32_t Kvo_RegisterOID(const char* oid, const char* shortName, const char* longName)
{
    try {
        return dll_OBJ_create(oid, shortName, longName);
    } catch (...) {
        // An exception must not reach the client program, so it is turned into 0; otherwise the
        // result is what dll_OBJ_create returned.
        return 0;
    }
}
