// The system configuration loader and the configuration flags.
#include "app/shell/system_config.h"

#include <baselib/file_ops.h>
#include <baselib/journal.h>
#include <baselib/path_texts.h>
#include <pkiapi/default_profile.h>
#include <pkicore/keys/TCXProfilesList.h>
#include <pkicore/objects/profiles/TCFlagsBoxDescriptor.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Loads the system configuration into one parser shared by the process and passes its sections on
// to the profile, extension, key and print registries. loadSystemConfig runs the steps in order:
// parse, register profiles, apply defaults, add flag descriptors, load print templates. The tree
// stays in the shared parser afterwards, and configFlag reads from it. Until a load succeeds,
// flags give the caller's default.
const char* const kProfilesPlace = "core\\profiles";
const char* const kFlagDescriptorsPlace = "core\\sysConsts\\flagDescriptors";
constexpr int kDefaultCertLifeDays = 365;

// A decimal number of at most nine digits; def for anything else.
int decimalOr(const TCString& text, int def)
{
    TCString t(text);
    t.trim();
    // Nine digits reach at most 999999999, which fits a 32-bit int, so atoi below cannot overflow.
    if (t.isEmpty() || t.length() > 9) {
        return def;
    }
    for (unsigned i = 0; i < t.length(); ++i) {
        // A sign is not a digit, so "-5" gives def. The cast matters because isdigit is undefined
        // for negative char values.
        if (std::isdigit(static_cast<unsigned char>(t[i])) == 0) {
            return def;
        }
    }
    return std::atoi(t.c_str());
}

} // namespace

TCXMLNodeParser& systemConfigParser()
{
    // Not a thread's current parser: it only holds the tree, its parses run on the GUI thread.
    static TCXMLNodeParser parser(false);
    return parser;
}

bool parseSystemConfig(const TCString& path, bool checkIntegrity)
{
    TCXMLNodeParser& parser = systemConfigParser();
    // Drops the previous tree first, so node pointers taken from an earlier load must not be used
    // after this call.
    parser.clear();
    // A file that fails leaves no tree behind: the flags then read their defaults.
    if (parser.load(path.c_str()) != 0 || parser.nodes() == nullptr) {
        parser.clear();
        return false;
    }
    if (checkIntegrity && !parser.verifyHesh("vpkix", "hash")) {
        csHLogFmtText(kCfgIntegrityBroken, "Нарушена целостность описателя системы!");
        parser.clear();
        return false;
    }
    return true;
}

bool registerProfiles(TCXMLNode* root)
{
    TCXMLNode* profiles = root != nullptr ? root->findNode(kProfilesPlace) : nullptr;
    if (profiles == nullptr) {
        csHLogFmtText(kCfgSectionMissing, "В конфигурации отсутствует секция описателей профилей \"%s\"!",
                      kProfilesPlace);
        return false;
    }
    for (int i = 0; i < profiles->nodesCount(); ++i) {
        auto descriptor = std::make_unique<TCXProfileDescriptor>();
        // A descriptor that fails to initialise is freed by its unique_ptr and skipped; the loop
        // goes on and the result is still true.
        if (initProfile(profiles->at(i), descriptor.get())) {
            registerXProfile(descriptor.release());
        }
    }
    // Runs after the loop, when the configured profiles are already registered.
    kvo::pkiapi::initDefaultProfile();
    return true;
}

bool applyConfigDefaults(TCXMLNode* root)
{
    // Also stops a null root here, so the lines below can dereference it.
    if (!registerProfiles(root)) {
        return false;
    }
    registerExtensionFormat(root->getStringAttr("core\\defs\\defExtFormat.val", "").c_str());
    initNewKeysItemList(root->getStringAttr("app\\newKeys", "").c_str());
    // "30" gives 30 days; an empty value or "1 year" gives 365.
    pfSetDefCertLifeDays(
        decimalOr(root->getStringAttr("core\\defs\\defCertLifeDays.val", ""), kDefaultCertLifeDays));
    return true;
}

bool loadPrintTemplates(const TCString& path)
{
    const TCString prints = changeFileName(path, "printKeys.xcfg");
    if (!fileExists(prints.c_str())) {
        return false;
    }
    // A local parser, because loading into the shared one would replace the system configuration's
    // tree.
    TCXMLNodeParser parser(false);
    if (parser.load(prints.c_str()) != 0 || parser.nodes() == nullptr) {
        return false;
    }
    // The tree leaves the parser, which would otherwise free it with itself.
    std::unique_ptr<TCXMLNode> tree(parser.nodes());
    parser.setRoot(nullptr);
    // The tree is freed when this function returns, so the callee has it only for the duration of
    // the call.
    initXMLProfilePrints(tree.get());
    return true;
}

bool loadSystemConfig(const TCString& path, bool checkIntegrity)
{
    if (!parseSystemConfig(path, checkIntegrity)) {
        return false;
    }
    TCXMLNode* root = systemConfigParser().nodes();
    if (!applyConfigDefaults(root)) {
        // Without this, configFlag would go on answering from a configuration that was rejected.
        systemConfigParser().clear();
        return false;
    }
    // Unlike the profiles section, a missing descriptors section is only logged and the load still
    // succeeds.
    if (TCXMLNode* descriptors = root->findNode(kFlagDescriptorsPlace)) {
        addXMLFBDescriptors(descriptors);
    } else {
        csHLogFmtText(kCfgSectionMissing, "В конфигурации отсутствует системная секция \"%s\"!",
                      kFlagDescriptorsPlace);
    }
    // The result is ignored on purpose: print templates are optional.
    loadPrintTemplates(path);
    return true;
}

bool configFlag(const char* place, bool def)
{
    TCXMLNode* root = systemConfigParser().nodes();
    return root != nullptr ? root->getBoolAttr(place, def) : def;
}

// Swaps the program's extension for .xcfg and looks in the xcfg folder beside it:
// "/opt/app/viewer.bin" gives "/opt/app/xcfg/viewer.xcfg".
TCString systemConfigPath(const TCString& programPath)
{
    const TCString name = changeFileExt(extractFileName(programPath), TCString(".xcfg"));
    TCString folder(programPath);
    const char* sep = std::strrchr(folder.c_str(), '/');
    // The + 1 keeps the slash. Without any slash the folder becomes empty and the result is
    // relative, such as "xcfg/viewer.xcfg".
    folder.setLength(sep != nullptr ? static_cast<int>(sep - folder.c_str()) + 1 : 0);
    folder += "xcfg/";
    folder += name;
    return folder;
}
