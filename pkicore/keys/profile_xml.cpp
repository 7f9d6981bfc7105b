// Reading profile elements of the system configuration: the profile's attributes and children in
// a fixed order with their defaults, and the print header and footer of registered profiles.
#include <pkicore/keys/TCXProfilesList.h>

#include <cstdlib>

#include <baselib/journal.h>
#include <pkicore/objects/xml/TCXMLNode.h>

#include "../objects/xml/xml_impl.h"

namespace {

// Fills profile descriptors from configuration elements and later gives registered profiles their
// print texts. initProfile reads one element in a fixed order and stops at the first required
// piece it lacks, so after false the descriptor is only partly filled. initXMLProfilePrints works
// the other way round: it walks the default profile list and looks up an element for each entry,
// so profiles must be in that list before it runs. Names are held in the ANSI code page and turned
// back to UTF-8 for the lookup.
constexpr int kProfileError = static_cast<int>(0xC0D00001u);
constexpr int kDefaultWarnDays = 14;
constexpr int kDefaultStartLifeDays = 7;

// The flag bits read from the attributes of the child "profileFlags", in reading order, with the
// value each takes when its attribute is missing.
struct FlagRow
{
    unsigned bit;
    const char* path;
    bool byDefault;
};

constexpr FlagRow kFlagRows[] = {
    {pfKeyControl, "profileFlags.pfKeyControl", false},
    {pfNoAddPIDExt, "profileFlags.pfNoAddPIDExt", false},
    {pfAddCertPolicy, "profileFlags.pfAddCertPolicy", false},
    {pfSFDisabled, "profileFlags.pfSFDisabled", false},
    {pfCALocal, "profileFlags.pfCALocal", false},
    {pfStoreFullChain, "profileFlags.pfStoreFullChain", true},
    {pfOldStyle, "profileFlags.pfOldStyle", false},
    {pfMayBeForSign, "profileFlags.pfMayBeForSign", true},
    {pfMayBeForKeyAgreement, "profileFlags.pfMayBeForKeyAgreement", false},
    {pfAjustNotBeforeTime, "profileFlags.pfAjustNotBeforeTime", false},
};

// Returns false so that a caller can log and fail in one statement; it also reports missing child
// elements, not just attributes.
bool missing(const TCString& profile, const char* what)
{
    BX_HLogFmtText(kProfileError, "В описателе профиля \"%s\" отсутствует неверно задан атрибут \"%s\"",
                   profile.c_str(), what);
    return false;
}

// An unsigned number in C notation (decimal, "0x" hexadecimal, leading-0 octal); def when the
// attribute is missing or is not wholly a number.
unsigned readFlags(TCXMLNode* node, const char* name, unsigned def)
{
    TCString text = node->getStringAttr(name, "");
    text.trim();
    if (text.isEmpty()) {
        return def;
    }
    char* end = nullptr;
    // Base 0 lets the prefix choose the notation: "0x10" gives 16 and "010" gives 8. "12ab" stops
    // at 'a' and yields def; a leading minus is refused because strtoul would accept it and wrap
    // the value.
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0' && text.first() != '-' ? static_cast<unsigned>(v) : def;
}

// Square brackets stand for angle brackets in the configuration: "[b]" becomes "<b>". Literal
// square brackets in the text are therefore turned as well.
TCString printText(TCXMLNode* node)
{
    TCString text;
    kvo::xml::utf8ToAnsi(node->getValue().c_str(), text);
    text.substChar('[', '<');
    text.substChar(']', '>');
    return text;
}

} // namespace

bool initProfile(TCXMLNode* node, TCXProfileDescriptor* p)
{
    if (node == nullptr || p == nullptr) {
        return false;
    }
    TCString name;
    kvo::xml::utf8ToAnsi(node->c_str(), name);
    p->assign(name);
    p->caption = node->getStringAttr("capt", "");
    if (p->caption.isEmpty()) {
        return missing(name, "capt");
    }
    TCString idText = node->getStringAttr("id", "");
    // -1 doubles as the failure value, so no profile can carry it as its number; 0 is accepted.
    int id = -1;
    if (!idText.asInt(id, -1, 10) || idText.isEmpty() || id == -1) {
        return missing(name, "id");
    }
    p->number = id;
    p->subjectTemplate = node->getStringAttr("subj", "");
    p->flags = readFlags(node, "flags", 0);
    p->genitiveCaption = node->getStringAttr("g_capt", "");
    p->shortCaption = node->getStringAttr("shCapt", "");
    // The order matters: the short caption is settled first because the genitive one falls back to
    // it. With only capt="Server" all three read "Server"; with shCapt="Srv" added, the genitive
    // becomes "Srv".
    if (p->shortCaption.isEmpty()) {
        p->shortCaption = p->caption;
    }
    if (p->genitiveCaption.isEmpty()) {
        p->genitiveCaption = p->shortCaption;
    }
    p->templateName = node->getStringAttr("template", "");
    TCXMLNode* preset = node->findNode("presetExts");
    if (preset == nullptr) {
        return missing(name, "presetExts");
    }
    p->initPresetExtLst(preset);
    TCXMLNode* edited = node->findNode("editedExts");
    if (edited == nullptr) {
        return missing(name, "editedExts");
    }
    p->lifeDays = node->getIntAttr("lifeDays", 10, 0);
    p->changeWarnDays = node->getIntAttr("changeWarn", 10, kDefaultWarnDays);
    p->initEditedExtLst(edited);
    p->reqPropsEditors = node->getStringAttr("reqPropsEditors", "");
    p->certPropsEditors = node->getStringAttr("certPropsEditors", "");
    // Each row sets or clears its bit, so for these bits the table overrides the number read from
    // "flags": pfKeyControl given only there is cleared again. Bits outside the table keep what
    // "flags" said.
    for (const FlagRow& row : kFlagRows) {
        if (node->getBoolAttr(row.path, row.byDefault)) {
            p->flags |= row.bit;
        } else {
            p->flags &= ~row.bit;
        }
    }
    p->uniqueFields = node->getStringAttr("uniqueFields", "");
    p->uidMask = node->getStringAttr("uidMask", "");
    p->startLifeDays = node->getIntAttr("startLifeDays", 10, kDefaultStartLifeDays);
    if (TCXMLNode* excluded = node->findNode("certExcludedAttributes")) {
        p->initExcludedAttrDescriptors(excluded);
    }
    return true;
}

// A missing Header or Footer leaves the descriptor's present text alone.
void initProfilePrintHeaderFooter(TCXMLNode* node, TCXProfileDescriptor* p)
{
    if (node == nullptr || p == nullptr) {
        return;
    }
    if (TCXMLNode* header = node->findNode("Header")) {
        p->printHeader = printText(header);
    }
    if (TCXMLNode* footer = node->findNode("Footer")) {
        p->printFooter = printText(footer);
    }
}

void initXMLProfilePrints(TCXMLNode* node)
{
    if (node == nullptr) {
        return;
    }
    TCXProfilesList* list = getDefPFList();
    for (int i = 0; i < list->count(); ++i) {
        TCXProfileDescriptor* p = list->at(i);
        TCString name;
        name.toUtf8(p->c_str());
        TCXMLNode* child = node->findNode(name.c_str());
        // The fallback replaces the whole element, not its parts: a profile with its own element
        // but no Footer does not take the Footer of "default".
        if (child == nullptr) {
            child = node->findNode("default");
        }
        if (child != nullptr) {
            initProfilePrintHeaderFooter(child, p);
        }
    }
}
