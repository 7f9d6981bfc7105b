// The demonstration container, made through the libraries as any client makes one: a CA over its
// own self-issued root, the owner's keys and a request, the certificate the CA issues for it, and
// the PFX file that holds the owner's keys with both certificates.
#include "demo_container.h"

#include <baselib/TCString.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/objects/TKvo509.h>
#include <pkicore/objects/TKvo509Name.h>
#include <pkicore/objects/TKvo509Req.h>
#include <pkicore/objects/x509v3ext.h>

#include <platform/file_system.h>
#include <platform/files.h>
#include <platform/secure_zero.h>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace {

namespace fs = std::filesystem;

constexpr long kDay = 86400;
// Algorithm word of the signature keys: DSTU 4145 over the first standard curve.
constexpr std::uint16_t kSignWord = 0x401;
constexpr std::size_t kPasswordLength = 12;
// Letters and digits that cannot be mistaken for one another when read off a terminal.
constexpr char kAlphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";

const char* const kOwnerName = reinterpret_cast<const char*>(u8"Демо Користувач");
const char* const kCaName = reinterpret_cast<const char*>(u8"Демо ЦСК");

TKvo509Name nameOf(const char* utf8Cn)
{
    X509_NAME* n = X509_NAME_new();
    X509_NAME_add_entry_by_txt(n, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(utf8Cn), -1, -1,
                               0);
    TKvo509Name name(n);
    X509_NAME_free(n);
    return name;
}

std::unique_ptr<TKvo509Csp> newContext()
{
    auto ctx = std::make_unique<TCBaseUserKeysContext>();
    TCDSTUDomainPars sign;
    sign.setAlgID(kSignWord);
    ctx->setDefSignPars(&sign);
    ctx->initID(false);
    auto csp = std::make_unique<TKvo509Csp>();
    csp->setContainer(ctx.release());
    return csp;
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

// Whether the container opens under the password and holds the owner's certificate.
bool opens(const std::string& path, const std::string& password)
{
    TKvo509Csp csp;
    if (csp.open(sysText(path).c_str(), password.c_str()) != 0) {
        return false;
    }
    return csp.getSelfCrt() != nullptr;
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
    std::string temp;
    int err = 0;
    const int fd = kvo::platform::fileCreateTempBeside(file.c_str(), &temp, &err, true);
    if (fd < 0) {
        return false;
    }
    const bool written =
        kvo::platform::fileWrite(fd, text.data(), text.size(), &err) == static_cast<long long>(text.size()) &&
        kvo::platform::fileSync(fd) == 0;
    kvo::platform::fileClose(fd);
    if (!written || kvo::platform::renameFile(temp.c_str(), file.c_str()) != 0) {
        kvo::platform::removeFile(temp.c_str());
        return false;
    }
    return true;
}

bool makeContainer(const std::string& path, const std::string& password)
{
    const long now = static_cast<long>(std::time(nullptr));
    auto ca = newContext();
    TKvo509Req caReq;
    if (caReq.generate(ca.get(), nameOf(kCaName), nullptr, true) != 0) {
        return fail("the CA's keys cannot be made");
    }
    TKvo509 root(&caReq);
    root.addV3ext(x509v3ext(NID_basic_constraints, TCString("critical, CA:TRUE"), nullptr), true);
    root.addV3ext(
        x509v3ext(NID_key_usage, TCString("critical, keyCertSign, cRLSign, digitalSignature"), nullptr),
        true);
    if (root.mkSelfIssued(ca.get(), now - kDay, now + 5 * 365 * kDay) != 0) {
        return fail("the CA's certificate cannot be made");
    }

    auto owner = newContext();
    TKvo509Req req;
    if (req.generate(owner.get(), nameOf(kOwnerName), nullptr, true) != 0) {
        return fail("the owner's keys cannot be made");
    }
    TKvo509 cert(&req);
    cert.addV3ext(x509v3ext(NID_key_usage, TCString("critical, digitalSignature, nonRepudiation"), nullptr),
                  true);
    if (ca->produceCertificate(&cert, now - 3600, now + 365 * kDay) != 0) {
        return fail("the CA does not issue the owner's certificate");
    }
    if (!owner->addCertificate(&root) || !owner->addCertificate(&cert)) {
        return fail("the certificates cannot be stored in the container");
    }
    if (owner->container()->save(sysText(path).c_str(), password.c_str()) != 0) {
        return fail("the container cannot be saved");
    }
    return true;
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

bool ensureDemoContainer(DemoContainer* out)
{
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
    out->path = folder + "/demo.pfx";
    const fs::path passwordFile = folder + "/demo.password";
    out->password = readPassword(passwordFile);
    out->made = false;
    if (!out->password.empty() && opens(out->path, out->password)) {
        return true;
    }
    TKvo509Csp random;
    if (!randomPassword(random, &out->password)) {
        return fail("no random password can be drawn");
    }
    if (!makeContainer(out->path, out->password)) {
        return false;
    }
    if (!writePrivateFile(passwordFile, out->password + "\n")) {
        return fail("the password file cannot be written");
    }
    out->made = true;
    return true;
}
