// Fuzz target: bytes as the system configuration file, applied as the viewer's start-up applies
// it: every element of "core\profiles" read into a profile (caption, number, subject template,
// flags, preset and edited extension templates, excluded attributes) and registered, the extension
// formats, the new-keys list, the default life, the flag-word descriptors and the integrity MAC;
// then the same tree as the print-template file over the built-in and the registered profiles. Each
// registered profile is walked: its subject entries, its templates built into extensions, its excluded
// attributes as edit entries and as exclusions from a name and from the extensions built. Registrations end
// with the input.
#include <pkicore/keys/TCXProfilesList.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>
#include <baselib/journal.h>
#include <pkiapi/kvo_init.h>
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/profiles/TCXEditsEntry.h>
#include <pkicore/objects/x509/TCX509ExtEntry.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/x509/TKvo509Name.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>
#include <pkicore/ossl/dstu/dstu_engine.h>

#include "fuzz_streams.h"

namespace {

int32_t quietJournal(int32_t, const char*)
{
    return 0;
}

// The subject a profile's exclusions are tried on.
const char* const kSubject = "/CN=Ivan/O=Org/OU=Unit/SN=Petrenko/GN=Ivan/serialNumber=1234/C=UA/L=Kyiv";

int walkProfile(void*, TCXProfileDescriptor* p)
{
    TCX509NameList names;
    p->intNameList(names);
    TCXExtList templates;
    p->intExtList(templates);
    p->intEditExtList(templates);
    TX509v3ExtList exts;
    for (int i = 0; i < templates.count() && i < 64; ++i) {
        TCX509ExtEntry* t = templates.at(i);
        // A file name from the input would only read files of this machine.
        if (t == nullptr || t->getValueType() == xvtBinFile) {
            continue;
        }
        std::unique_ptr<x509v3ext> ext(t->createV3Ext());
        if (ext) {
            exts.insert(ext.release());
        }
    }
    p->excludeExtentionAttributes(exts);
    TKvo509Name subject;
    subject.fromOneLine(kSubject);
    p->excludeSubjectAttributes(subject);
    TCStringList shown;
    shown.add("CN");
    shown.add("serialNumber");
    p->removeHiddenMissingAttrs(&shown);
    TCXEditsList edits;
    p->intExcludedExtList(edits, true);
    p->getCertLifeDays(true);
    p->getTemplateFileName("/nonexistent");
    TCString text;
    subject.getX509NameSubItems(text, &names);
    return 1;
}

bool walkCallback(void* user, TCXProfileDescriptor* p)
{
    return walkProfile(user, p) != 0;
}

void apply(TCXMLNode* root)
{
    if (TCXMLNode* profiles = root->findNode("core\\profiles")) {
        for (int i = 0; i < profiles->nodesCount() && i < 32; ++i) {
            auto profile = std::make_unique<TCXProfileDescriptor>();
            if (initProfile(profiles->at(i), profile.get())) {
                registerXProfile(profile.release());
            }
        }
    }
    registerExtensionFormat(root->getStringAttr("core\\defs\\defExtFormat.val", "").c_str());
    initNewKeysItemList(root->getStringAttr("app\\newKeys", "").c_str());
    pfSetDefCertLifeDays(root->getIntAttr("core\\defs\\defCertLifeDays.val", 10, 365));
    if (TCXMLNode* flags = root->findNode("core\\sysConsts\\flagDescriptors")) {
        addXMLFBDescriptors(flags);
        // Each descriptor read on its own as well, and its lookups run.
        for (int i = 0; i < flags->nodesCount() && i < 32; ++i) {
            TCFlagsBoxDescriptor d("fuzz");
            fromXMLFBDescriptor(flags->at(i), &d);
            d.captionByFlag(0x5, true);
            d.textByFlag(0x3, false);
            d.flagsByText("a,b", true);
            d.captionByValue("0x10", true);
            TCStringList lines;
            toXMLFBDescriptor(lines, &d);
        }
    }
    root->getBoolAttr("app\\flags.startupCheckCtx", true);
    initXMLProfilePrints(root);
    pfEnumerate(nullptr, walkCallback);
    for (int id : {0, 1, 3, 5}) {
        pfGetCertLifeDays(id, false);
        pfGetChangeWarnDays(id);
        getProfileCaptionInt(id);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    csSetHLogOutFunc(quietJournal);
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 65536) {
        return 0;
    }
    const TCString text = kvo_fuzz::wholeText(data, size);
    // Formats registered by this input go into a list of its own, dropped with it.
    TCXExtList formats;
    TCXExtList* const builtIn = setRegisteredExtList(&formats);
    for (const bool directives : {false, true}) {
        TCXMLNodeParser parser(false);
        parser.setDirectives(directives);
        TCString copy(text);
        if (parser.doParse(copy) == 0 && parser.rootPtr() != nullptr) {
            // The built-in profiles first, as the loader registers the default one too.
            Kvo_Initalize();
            apply(parser.rootPtr());
            parser.verifyHesh("vpkix", "hash");
        }
        releaseProfileRegistries();
    }
    setRegisteredExtList(builtIn);
    pfSetDefCertLifeDays(365);
    return 0;
}
