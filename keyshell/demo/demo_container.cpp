// The demonstration containers, made through the libraries as any client makes one: a CA over its
// own self-issued root, the owner's keys and a request, the certificate the CA issues for it, and
// the PFX file that holds the owner's keys with the certificates. Each certificate names the
// profile whose request editor and crypto-parameter template a key change uses, as a real user's
// does, so the viewer can change any of the keys. The key-change container adds a key-agreement
// key certified apart.
#include "demo_container.h"

#include <demo_pki.h>

#include <baselib/TCString.h>
#include <baselib/systime.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/keys/TCPrivateKey.h>
#include <pkicore/objects/asn1/TCASN1Time.h>
#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/objects/x509/TKvo509.h>
#include <pkicore/objects/x509/x509v3ext.h>
#include <pkicore/ossl/nids/kvo_std_nids.h>

#include <platform/file_saves.h>
#include <platform/file_system.h>
#include <platform/files.h>
#include <platform/secure_zero.h>

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;

using demopki::kDay;
using demopki::nameOf;
using demopki::newContext;

// The key-change container's certificates end this many days from their making: inside the two
// weeks the viewer looks ahead after an open.
constexpr long kDueDays = 10;
constexpr long kLookAheadDays = 14;
// The profile of the owner's certificates: "Пользователь" (number 3) of the viewer's default
// configuration.
constexpr const char* kUserProfileOid = "1.3.6.1.4.1.7845.2.1.12.3";
constexpr int kUserProfileNumber = 3;
// The container's key lists: keys in force, and former key-agreement keys.
constexpr std::uint8_t kActiveKeys = 2;
constexpr std::uint8_t kPreviousKeys = 7;
constexpr std::size_t kPasswordLength = 12;
// Letters and digits that cannot be mistaken for one another when read off a terminal.
constexpr char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

const char* const kOwnerName = reinterpret_cast<const char*>(u8"Демо Користувач");
const char* const kCaName = reinterpret_cast<const char*>(u8"Демо ЦСК");

// The owner's full name as the "Пользователь" profile asks it: the request editor of a key change
// starts from these values.
TKvo509Name ownerFullName()
{
    return nameOf({
        {"CN", kOwnerName},
        {"O", reinterpret_cast<const char*>(u8"Демо організація")},
        {"OU", reinterpret_cast<const char*>(u8"Відділ перевірки")},
        {"title", reinterpret_cast<const char*>(u8"Інженер")},
        {"L", reinterpret_cast<const char*>(u8"Житомир")},
        {"C", "UA"},
    });
}

TCString sysText(const std::string& utf8)
{
    TCString t;
    t.fromUtf8(utf8.c_str());
    return t;
}

bool fail(const char* what)
{
    std::fprintf(stderr, "keyshell-demo: %s\n", what);
    return false;
}

// A random password of kPasswordLength characters of the alphabet, each drawn without bias.
bool randomPassword(TKvo509Csp& csp, std::string* out)
{
    constexpr unsigned kSize = sizeof kAlphabet - 1;
    constexpr unsigned kLimit = 256 - 256 % kSize;
    out->clear();
    while (out->size() < kPasswordLength) {
        unsigned char bytes[32];
        if (csp.genRandom(bytes, sizeof bytes) != 0) {
            return false;
        }
        for (const unsigned char b : bytes) {
            if (b < kLimit && out->size() < kPasswordLength) {
                out->push_back(kAlphabet[b % kSize]);
            }
        }
        kvo::platform::secureZero(bytes, sizeof bytes);
    }
    return true;
}

// Whether the keys are those the key-change container promises: a signature key and a
// key-agreement key of its own identifier in force, and nothing among the former keys. (An earlier
// build made a third key, shared with the signature key, which the key-agreement certificate
// retired.)
bool holdsTheTwoKeys(TCBaseUserKeysContext& container)
{
    const TCSBaseKeysList* active = container.list(kActiveKeys);
    const TCSBaseKeysList* previous = container.list(kPreviousKeys);
    TCPrivateKey* sign = container.actSignKey();
    TCPrivateKey* ka = container.actEncodeKey();
    return active != nullptr && active->getCount() == 2 &&
           (previous == nullptr || previous->getCount() == 0) && sign != nullptr && ka != nullptr &&
           *sign->getID() != *ka->getID() && container.findEncodeCertBuff(false, true) != nullptr;
}

// Whether the container opens under the password and holds the owner's certificate of the user
// profile (an earlier build's certificate named none); with keyChange, the two keys it promises
// and a certificate that ends after now and within the look-ahead of a planned key change.
// What a container found under the demonstration's name is to this build.
enum class Found {
    Current,   // opens under its stored password and is what this build makes
    Refused,   // its stored password (or none stored) does not open it
    Different, // opens under its stored password but is not what this build makes
};

// Whether the container, opened, is what this build makes.
bool isCurrent(TKvo509Csp& csp, bool keyChange)
{
    TKvo509* cert = csp.getSelfCrt();
    if (cert == nullptr || cert->getCert() == nullptr || cert->scanProfileID() != kUserProfileNumber) {
        return false;
    }
    if (!keyChange) {
        return true;
    }
    if (!holdsTheTwoKeys(*csp.container())) {
        return false;
    }
    // The end's instant by the core's own reading: OpenSSL's comparisons would convert the times
    // through the C library's zone lookup.
    const long now = static_cast<long>(std::time(nullptr));
    const long end = TCASN1Time(X509_get0_notAfter(cert->getCert())).toTime_t(false);
    return end > now && end <= now + kLookAheadDays * kDay;
}

Found examine(const std::string& path, const std::string& password, bool keyChange)
{
    TKvo509Csp csp;
    if (password.empty() || csp.open(sysText(path).c_str(), password.c_str()) != 0) {
        return Found::Refused;
    }
    return isCurrent(csp, keyChange) ? Found::Current : Found::Different;
}

std::string readPassword(const fs::path& file)
{
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    if (line.size() != kPasswordLength) {
        return std::string();
    }
    return line;
}

// The whole file written beside its name and renamed onto it: readable by the owner alone from
// its creation on, and never seen half-written.
bool writePrivateFile(const fs::path& file, const std::string& text)
{
    return kvo::platform::saveWholeFile(file.c_str(), text.data(), text.size(), true) == 0;
}

// A certificate of the user profile for the request, issued by the CA, valid from notBefore to
// notAfter.
std::unique_ptr<TKvo509> issue(const demopki::Ca& ca, TKvo509Req* req, const char* keyUsage, long notBefore,
                               long notAfter)
{
    auto cert = std::make_unique<TKvo509>(req);
    cert->addV3ext(x509v3ext(kvo::ossl::kNidKeyUsage, TCString(keyUsage), nullptr), true);
    demopki::addProfileExtension(*cert, kUserProfileOid);
    if (ca.csp->produceCertificate(cert.get(), notBefore, notAfter) != 0) {
        return nullptr;
    }
    return cert;
}

// A certificate of the user profile for the request, issued by the CA, ending in kDueDays.
std::unique_ptr<TKvo509> issueDue(const demopki::Ca& ca, TKvo509Req* req, const char* keyUsage, long now)
{
    return issue(ca, req, keyUsage, now - (365 - kDueDays) * kDay, now + kDueDays * kDay);
}

bool saveContainer(TKvo509Csp& owner, const std::string& path, const std::string& password)
{
    if (owner.container()->save(sysText(path).c_str(), password.c_str()) != 0) {
        return fail("the container cannot be saved");
    }
    return true;
}

// The owner of the key-change container: both keys certified in the user profile, the
// certificates ending in kDueDays.
bool makeKeyChangeContainer(const demopki::Ca& ca, long now, const std::string& path,
                            const std::string& password)
{
    // The first keys are the signature key alone: with default key-agreement parameters the
    // container would make a key-agreement key under the signature key's identifier too, a third
    // key that the key-agreement certificate below would retire among the former keys.
    auto owner = newContext(false);
    TKvo509Req req;
    if (req.generate(owner.get(), ownerFullName(), nullptr, false) != 0) {
        return fail("the owner's keys cannot be made");
    }
    const auto cert = issueDue(ca, &req, "critical, digitalSignature, nonRepudiation", now);
    if (cert == nullptr) {
        return fail("the CA does not issue the owner's certificate");
    }
    if (!owner->addCertificate(ca.root.get()) || !owner->addCertificate(cert.get())) {
        return fail("the certificates cannot be stored in the container");
    }
    // The key-agreement key is added beside the certified signature key, as the viewer adds one:
    // under key-agreement parameters and an identifier of its own; its request comes signed with
    // the signature key now in force.
    TCDSTUDomainPars kaPars;
    kaPars.setAlgID(demopki::kEncodeWord);
    owner->container()->setDefEncodePars(&kaPars);
    std::vector<std::uint8_t> request;
    if (!demopki::makeKeyAgreementKeys(*owner, &request)) {
        return fail("the owner's key-agreement keys cannot be made");
    }
    TKvoSignedReq signedReq;
    if (signedReq.d2i(request.data(), static_cast<int>(request.size())) == request.data() ||
        signedReq.getReq() == nullptr) {
        return fail("the key-agreement request cannot be read");
    }
    const auto ka = issueDue(ca, signedReq.getReq(), "critical, keyAgreement", now);
    if (ka == nullptr || !owner->addCertificate(ka.get())) {
        return fail("the key-agreement certificate cannot be issued or stored");
    }
    return saveContainer(*owner, path, password);
}

// The owner of the standard container: its signature key certified for a year in the user
// profile.
bool makeContainer(const demopki::Ca& ca, long now, const std::string& path, const std::string& password)
{
    auto owner = newContext(false);
    TKvo509Req req;
    if (req.generate(owner.get(), ownerFullName(), nullptr, true) != 0) {
        return fail("the owner's keys cannot be made");
    }
    const auto cert =
        issue(ca, &req, "critical, digitalSignature, nonRepudiation", now - 3600, now + 365 * kDay);
    if (cert == nullptr) {
        return fail("the CA does not issue the owner's certificate");
    }
    if (!owner->addCertificate(ca.root.get()) || !owner->addCertificate(cert.get())) {
        return fail("the certificates cannot be stored in the container");
    }
    return saveContainer(*owner, path, password);
}

// "<base>-<UTC time>" and, when a file of that stem is there, "-2", "-3"...: the name the former
// container and its password file are kept under.
std::string keptStem(const std::string& base, std::time_t now, int n)
{
    SYSTEMTIME utc{};
    time_t2systemtime(static_cast<long>(now), &utc);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04u%02u%02uT%02u%02u%02uZ", unsigned{utc.wYear},
                  unsigned{utc.wMonth}, unsigned{utc.wDay}, unsigned{utc.wHour}, unsigned{utc.wMinute},
                  unsigned{utc.wSecond});
    std::string stem = base + "-" + stamp;
    if (n > 1) {
        stem += "-" + std::to_string(n);
    }
    return stem;
}

// Moves the container, and its password file when there is one, to a stem of their own beside
// them that no file has. Each is first linked under its new name, which fails rather than replace
// a file, and only then leaves its old name; the files keep their content and mode.
bool keepAside(const std::string& base, DemoContainer* out)
{
    const fs::path container = base + ".pfx";
    const fs::path password = base + ".password";
    std::error_code ec;
    const bool withPassword = fs::exists(fs::symlink_status(password, ec));
    const std::time_t now = std::time(nullptr);
    for (int n = 1; n < 1000; ++n) {
        const std::string stem = keptStem(base, now, n);
        const fs::path keptContainer = stem + ".pfx";
        const fs::path keptPassword = stem + ".password";
        fs::create_hard_link(container, keptContainer, ec);
        if (ec == std::errc::file_exists) {
            continue;
        }
        if (ec) {
            return false;
        }
        if (withPassword) {
            fs::create_hard_link(password, keptPassword, ec);
            if (ec) {
                std::error_code ignored;
                fs::remove(keptContainer, ignored);
                if (ec == std::errc::file_exists) {
                    continue;
                }
                return false;
            }
        }
        if (!fs::remove(container, ec) || (withPassword && !fs::remove(password, ec))) {
            // The names are taken back as they were; the kept links go.
            std::error_code ignored;
            if (!fs::exists(container, ignored)) {
                fs::rename(keptContainer, container, ignored);
            }
            fs::remove(keptContainer, ignored);
            if (withPassword) {
                fs::remove(keptPassword, ignored);
            }
            return false;
        }
        out->keptPath = keptContainer.string();
        out->keptPasswordPath = withPassword ? keptPassword.string() : std::string();
        return true;
    }
    return false;
}

// A failed making puts the kept container, and its password file, back under their names.
void putBack(const std::string& base, DemoContainer* out)
{
    std::error_code ec;
    if (!out->keptPath.empty()) {
        fs::remove(base + ".pfx", ec);
        fs::rename(out->keptPath, base + ".pfx", ec);
        out->keptPath.clear();
    }
    if (!out->keptPasswordPath.empty()) {
        fs::remove(base + ".password", ec);
        fs::rename(out->keptPasswordPath, base + ".password", ec);
        out->keptPasswordPath.clear();
    }
}

} // namespace

std::string demoFolder()
{
    std::string data;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        data = xdg;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        data = std::string(home) + "/.local/share";
    } else {
        return std::string();
    }
    return data + "/kvo/demo";
}

bool ensureDemoContainer(DemoContainer* out, DemoKind kind)
{
    const bool keyChange = kind == DemoKind::KeyChange;
    const std::string folder = demoFolder();
    if (folder.empty()) {
        return fail("neither XDG_DATA_HOME nor HOME is set");
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
        return fail("the demo folder cannot be made");
    }
    // The folder holds a password: it is the owner's alone, whatever it was made with.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    if (ec) {
        return fail("the demo folder cannot be made private");
    }
    const std::string base = folder + (keyChange ? "/demo-keychange" : "/demo");
    out->path = base + ".pfx";
    const fs::path passwordFile = base + ".password";
    out->password = readPassword(passwordFile);
    out->made = false;
    out->keptPath.clear();
    out->keptPasswordPath.clear();
    out->keptPasswordOpens = false;
    const Found found = examine(out->path, out->password, keyChange);
    if (found == Found::Current) {
        return true;
    }
    TKvo509Csp random;
    if (!randomPassword(random, &out->password)) {
        return fail("no random password can be drawn");
    }
    const long now = static_cast<long>(std::time(nullptr));
    const demopki::Ca ca(kCaName, now);
    if (ca.root == nullptr) {
        return fail("the CA's keys or its certificate cannot be made");
    }
    // The container there may hold the user's own work (a next key whose request a CA has, a
    // password of the user's): it is kept, never written over.
    if (fs::exists(fs::symlink_status(out->path, ec)) && !keepAside(base, out)) {
        return fail("the former demo container cannot be kept under a name of its own");
    }
    out->keptPasswordOpens = !out->keptPath.empty() && found == Found::Different;
    if (!(keyChange ? makeKeyChangeContainer(ca, now, out->path, out->password)
                    : makeContainer(ca, now, out->path, out->password))) {
        putBack(base, out);
        return false;
    }
    if (!writePrivateFile(passwordFile, out->password + "\n")) {
        putBack(base, out);
        return fail("the password file cannot be written");
    }
    out->made = true;
    return true;
}
