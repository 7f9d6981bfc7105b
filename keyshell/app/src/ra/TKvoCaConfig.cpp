// The CA configuration: defaults, the ini keys of section "Config", the scrambled passwords and the
// folders of a CA program.
#include "app/ra/TKvoCaConfig.h"

#include "app/ra/TKvoCaServerStatus.h"

#include <baselib/file_ops.h>
#include <baselib/module_paths.h>
#include <baselib/path_texts.h>
#include <pkiapi/TCIniFile.h>
#include <pkiapi/TCNSG28147Cipher.h>
#include <pkiapi/TCNSG3411Hash.h>
#include <platform/file_saves.h>
#include <platform/files.h>
#include <platform/profile_ini.h>
#include <platform/secure_zero.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSection = "Config";
constexpr const char* kDefaultHost = "127.0.0.1";
// A stored password: the 32 processed bytes and one more byte that is not used.
constexpr unsigned kStoredPasswordSize = 33;
// The database password a configuration without "caIniData4" connects with; the ini key is the
// setting, this is its default.
constexpr const char* kDefaultDbPassword = "zolbatrin";
constexpr const char* kDefaultDbUser = "sysdba";
// Wrapper modes of the GOST 28147 cipher: simple replacement encrypting and decrypting.
constexpr unsigned kWrapperSimpleEncrypt = 1;
constexpr unsigned kWrapperSimpleDecrypt = 4;

TCString& iniOverride()
{
    static TCString text;
    return text;
}

TCString& iniSuffix()
{
    static TCString text;
    return text;
}

// Copies at most size - 1 characters of text and a terminator.
void copyText(char* dest, std::size_t size, const char* text)
{
    const std::size_t n = text != nullptr ? ::strnlen(text, size - 1) : 0;
    std::memcpy(dest, text != nullptr ? text : "", n);
    dest[n] = '\0';
}

template <std::size_t N> void setText(char (&dest)[N], const char* text)
{
    copyText(dest, N, text);
}

// The UTF-8 form of a path for the operating system; empty when it has none.
std::string osPath(const TCString& path)
{
    TCString utf8(path);
    if (path.length() == 0) {
        return {};
    }
    utf8.toUtf8();
    return utf8.c_str();
}

TCString systemPath(const std::string& path)
{
    TCString text;
    text.fromUtf8(path.c_str());
    return text;
}

// $ALLUSERSPROFILE (the program folder when it is empty), "Velmar" and the program's name without
// its extension.
TCString defaultDataFolder(const char* programFolder)
{
    TCString base;
    if (const char* all = std::getenv("ALLUSERSPROFILE"); all != nullptr && all[0] != '\0') {
        base.fromUtf8(all);
    }
    if (base.length() == 0) {
        base = programFolder;
    }
    const TCString program = changeFileExt(getModuleFileName(nullptr), TCString(""));
    return makePathName(makePathName(base, TCString("Velmar")), program);
}

// The key name with its prefix: "p_key".
TCString prefixed(const char* prefix, const char* key)
{
    TCString name;
    if (prefix != nullptr && prefix[0] != '\0') {
        name.printf("%s_%s", prefix, key);
    } else {
        name = key;
    }
    return name;
}

// Reads a text into dest; a missing key leaves dest as it was.
template <std::size_t N> void readKeep(TCBaseCFGFile& cfg, const char* key, char (&dest)[N])
{
    char value[N];
    const TCString current(dest);
    cfg.readString(key, value, N, current.c_str());
    setText(dest, value);
}

template <std::size_t N> bool readText(TCBaseCFGFile& cfg, const char* key, char (&dest)[N], const char* def)
{
    return cfg.readString(key, dest, N, def);
}

template <typename T> bool readNumber(TCBaseCFGFile& cfg, const char* key, T& dest, unsigned def)
{
    unsigned value = def;
    const bool read = cfg.readUInt(key, &value, def);
    dest = static_cast<T>(value);
    return read;
}

// A stored password decrypted with the login into dest; a missing key leaves dest as it was.
template <std::size_t N>
void readPassword(TCBaseCFGFile& cfg, const char* key, const char* login, char (&dest)[N])
{
    static_assert(N >= 32, "a stored password has 32 bytes");
    std::uint8_t stored[kStoredPasswordSize] = {};
    if (cfg.readStruct(key, stored, sizeof stored) &&
        TKvoCaConfig::scrambleIniPassword(login, stored, false)) {
        std::memset(dest, 0, N);
        std::memcpy(dest, stored, 32);
    }
    kvo::platform::secureZero(stored, sizeof stored);
}

// The password encrypted with the login as a 33-byte structure.
bool writePassword(TCBaseCFGFile& cfg, const char* key, const char* login, const char* password,
                   std::size_t width)
{
    std::uint8_t stored[kStoredPasswordSize] = {};
    std::memcpy(stored, password, ::strnlen(password, width < 32 ? width : 32));
    const bool written =
        TKvoCaConfig::scrambleIniPassword(login, stored, true) && cfg.writeStruct(key, stored, sizeof stored);
    kvo::platform::secureZero(stored, sizeof stored);
    return written;
}

} // namespace

// ---- TKvoCABaseConfig ----------------------------------------------------------------------------

void TKvoCABaseConfig::setDefaults()
{
    flags = 0;
}

bool TKvoCABaseConfig::configFileExists()
{
    const TCString name = configFileName();
    return name.length() != 0 && fileExists(name.c_str());
}

bool TKvoCABaseConfig::loadConfig()
{
    return false;
}

bool TKvoCABaseConfig::saveConfig()
{
    return false;
}

bool TKvoCABaseConfig::createFolders(bool)
{
    return true;
}

TCString TKvoCABaseConfig::configFileName()
{
    return TCString();
}

bool TKvoCABaseConfig::isConfigured()
{
    return true;
}

bool TKvoCABaseConfig::isReady()
{
    return isConfigured() && testFlags40001();
}

TCString TKvoCABaseConfig::dataFolder()
{
    char folder[260] = {};
    getModulePath(nullptr, folder, sizeof folder);
    const TCString path = defaultDataFolder(folder);
    char buf[2048] = {};
    copyText(buf, sizeof buf, path.c_str());
    checkDir(buf, true, false);
    return path;
}

TCString TKvoCABaseConfig::logFolder()
{
    return dataFolder();
}

bool TKvoCABaseConfig::testFlag20()
{
    return (flags & 0x20) != 0;
}

bool TKvoCABaseConfig::testFlags40001()
{
    return (flags & 0x40001) == 0x40001;
}

int TKvoCABaseConfig::extraTest()
{
    return 0;
}

// ---- TKvoCaConfig --------------------------------------------------------------------------------

TKvoCaConfig::TKvoCaConfig(const char* name) : name_(name != nullptr ? name : "RCAData")
{
    db = TKvoCaDbRecord{};
    setDefaults();
}

TKvoCaConfig::~TKvoCaConfig()
{
    kvo::platform::secureZero(ldapPassword, sizeof ldapPassword);
    kvo::platform::secureZero(ldapKeyPassword, sizeof ldapKeyPassword);
    kvo::platform::secureZero(mailPassword, sizeof mailPassword);
    kvo::platform::secureZero(db.password, sizeof db.password);
}

void TKvoCaConfig::setDefaults()
{
    TKvoCABaseConfig::setDefaults();
    scanPeriod = 0;
    getModulePath(nullptr, programFolder, sizeof programFolder);
    setText(ldapAddress, kDefaultHost);
    ldapPort = 389;
    setText(ldapLogin, "");
    setText(ldapPassword, "");
    setText(ldapKeyFile, "");
    setText(ldapKeyPassword, "");
    setText(ldapServerFile, "");
    setText(ldapBaseDN, "");
    setText(localDataDir, defaultDataFolder(programFolder).c_str());
    setText(inputDir, "");
    setText(outputDir, "");
    setText(userEmail, "");
    setText(userID, "");
    setText(mailPassword, "");
    setText(smtpHost, kDefaultHost);
    setText(pop3Host, kDefaultHost);
    setText(mailSubjPrefix, "");
    smtpPort = 25;
    pop3Port = 110;
    mailTimeOut = 15;
    serverPort = 831;
    clientCheckTimeout = 0;
    setText(extCrlRepository, "");
    crlPreupdationTime = 0;
    setText(registrationAddress_, "");
}

TCString TKvoCaConfig::iniFileName()
{
    if (iniOverride().length() != 0) {
        return iniOverride();
    }
    TCString name;
    name.printf("KvoCA%s.ini", iniSuffix().c_str());
    return makePathName(TCString(programFolder), name);
}

void TKvoCaConfig::setIniFileOverride(const char* path)
{
    iniOverride() = path != nullptr ? path : "";
}

void TKvoCaConfig::setIniFileSuffix(const char* suffix)
{
    iniSuffix() = suffix != nullptr ? suffix : "";
}

TCString TKvoCaConfig::configFileName()
{
    return iniFileName();
}

bool TKvoCaConfig::isConfigured()
{
    return ldapAddress[0] != '\0';
}

TCString TKvoCaConfig::dataFolder()
{
    return storedDataFolder();
}

TCString TKvoCaConfig::storedDataFolder()
{
    return TCString(localDataDir);
}

TCString TKvoCaConfig::logFolder()
{
    return makePathName(TCString(localDataDir), TCString("Logs"));
}

TCString TKvoCaConfig::keysFolder()
{
    return makePathName(TCString(localDataDir), TCString("CAKeys"));
}

TCString TKvoCaConfig::databaseFile()
{
    return TCString(db.databaseFile);
}

TCString TKvoCaConfig::reservedText1()
{
    return TCString();
}

TCString TKvoCaConfig::reservedText2()
{
    return TCString();
}

TCString TKvoCaConfig::incomingFileMask()
{
    return TCString("*.p7m,*.crl,*.ok?");
}

TCString TKvoCaConfig::crlAndIzFileMask()
{
    return TCString("*.crl,*.iz3,*.iz1");
}

int TKvoCaConfig::reservedValue1()
{
    return 3741;
}

int TKvoCaConfig::reservedValue2()
{
    return 1;
}

int TKvoCaConfig::reservedValue3()
{
    return 0;
}

void TKvoCaConfig::setDataFolder(const char* path)
{
    if (path == nullptr || path[0] == '\0') {
        return;
    }
    setText(localDataDir, path);
    if ((flags & kCaFlagFixedDatabase) == 0) {
        const TCString file =
            makePathName(makePathName(TCString(localDataDir), TCString("DataBase")), TCString("KvoCA.fdb"));
        setText(db.databaseFile, file.c_str());
    }
}

void TKvoCaConfig::setRegistrationAddress(const char* address)
{
    setText(registrationAddress_, address);
}

bool TKvoCaConfig::scrambleIniPassword(const char* login, std::uint8_t* block, bool encrypt)
{
    if (block == nullptr) {
        return false;
    }
    const char* name = login != nullptr ? login : "";
    TCNSG3411Hash hash;
    std::uint8_t sync[32] = {};
    const bool hashed = hash.begin() == 0 &&
                        hash.update(name, static_cast<unsigned>(std::strlen(name))) == 0 &&
                        hash.getHash(sync);
    std::uint8_t work[32] = {};
    if (encrypt) {
        std::memcpy(work, block, ::strnlen(reinterpret_cast<const char*>(block), sizeof work));
    } else {
        std::memcpy(work, block, sizeof work);
    }
    // No key of its own: the wrapper's built-in key applies; simple replacement does not use the
    // synchronisation value the hash stands in for.
    TCNSG28147Cipher cipher;
    const bool done = hashed &&
                      cipher.initCtx(encrypt ? kWrapperSimpleEncrypt : kWrapperSimpleDecrypt, nullptr, sync,
                                     nullptr, nullptr) == 0 &&
                      cipher.cipher(work, sizeof work) == 0;
    if (done) {
        std::memcpy(block, work, sizeof work);
        if (!encrypt) {
            block[31] = 0;
        }
    } else {
        // A block that could not be processed is never left as readable text.
        kvo::platform::secureZero(block, sizeof work);
    }
    kvo::platform::secureZero(work, sizeof work);
    kvo::platform::secureZero(sync, sizeof sync);
    return done;
}

bool TKvoCaConfig::readDbRecord(TCBaseCFGFile& cfg, const char* prefix)
{
    const bool server =
        readText(cfg, prefixed(prefix, "DbServerAddress").c_str(), db.serverAddress, kDefaultHost);
    if (db.serverAddress[0] != '\0') {
        readKeep(cfg, prefixed(prefix, "dbDir").c_str(), db.databaseFile);
    }
    const bool user = readText(cfg, prefixed(prefix, "DbServerUser").c_str(), db.user, kDefaultDbUser);
    setText(db.password, kDefaultDbPassword);
    readPassword(cfg, prefixed(prefix, "caIniData4").c_str(), db.user, db.password);
    if (db.databaseFile[0] == '\0') {
        const TCString file =
            makePathName(makePathName(TCString(localDataDir), TCString("DataBase")), TCString("KvoCA.fdb"));
        setText(db.databaseFile, file.c_str());
    }
    return server && user;
}

bool TKvoCaConfig::writeDbRecord(TCBaseCFGFile& cfg, const char* prefix)
{
    const bool server = cfg.writeString(prefixed(prefix, "DbServerAddress").c_str(), db.serverAddress);
    const bool file = cfg.writeString(prefixed(prefix, "dbDir").c_str(), db.databaseFile);
    const bool user = cfg.writeString(prefixed(prefix, "DbServerUser").c_str(), db.user);
    const bool password =
        writePassword(cfg, prefixed(prefix, "caIniData4").c_str(), db.user, db.password, sizeof db.password);
    return server && file && user && password;
}

bool TKvoCaConfig::readFrom(TCBaseCFGFile& cfg)
{
    readNumber(cfg, "flags", flags, 1);
    const bool address = readText(cfg, "LdapAddress", ldapAddress, kDefaultHost);
    const bool port = readNumber(cfg, "LdapPort", ldapPort, 389);
    readText(cfg, "LdapLogin", ldapLogin, "");
    readPassword(cfg, "caIniData1", ldapLogin, ldapPassword);
    readPassword(cfg, "caIniData2", ldapLogin, ldapKeyPassword);
    readText(cfg, "LdapKeyFile", ldapKeyFile, "");
    readText(cfg, "LdapServerFile", ldapServerFile, "");
    readText(cfg, "LdapBaseDN", ldapBaseDN, "");
    readText(cfg, "InputDir", inputDir, "");
    readText(cfg, "OutputDir", outputDir, "");
    const bool email = readText(cfg, "UserEmail", userEmail, "");
    const bool id = readText(cfg, "UserID", userID, "");
    readPassword(cfg, "caIniData3", userID, mailPassword);
    const bool smtp = readText(cfg, "SmtpHost", smtpHost, kDefaultHost);
    const bool pop3 = readText(cfg, "Pop3Host", pop3Host, kDefaultHost);
    readNumber(cfg, "SmtpPort", smtpPort, 25);
    readNumber(cfg, "Pop3Port", pop3Port, 110);
    readNumber(cfg, "ScanPeriod", scanPeriod, 0);
    readNumber(cfg, "MailTimeOut", mailTimeOut, 10);
    readText(cfg, "MailSubjPrefix", mailSubjPrefix, "");

    char folder[sizeof localDataDir] = {};
    const bool data = cfg.readString("localDataDir", folder, sizeof folder, "");
    setDataFolder(folder);
    const bool database = readDbRecord(cfg, nullptr);

    readNumber(cfg, "ServerPort", serverPort, 831);
    readNumber(cfg, "ClientCheckTimeout", clientCheckTimeout, 0);
    if (clientCheckTimeout == 1) {
        clientCheckTimeout = 0;
    }
    readText(cfg, "extCrlRepository", extCrlRepository, "");
    readNumber(cfg, "msgPerseance", msgPerseance, 100);
    readNumber(cfg, "autolockTime", autolockTime, 0);
    readNumber(cfg, "crlPreupdationTime", crlPreupdationTime, 0);

    TKvoTimeServerRecord& time = kvoTimeServerRecord();
    cfg.readString("sntpServer", time.server, sizeof time.server, "");
    readNumber(cfg, "sntpsntpPort", time.port, 123);
    readNumber(cfg, "sntpDelta", time.delta, 120);
    time.on = (flags & kCaFlagTimeService) != 0 ? 1 : 0;

    const bool mail = (flags & kCaFlagMailNotCounted) != 0 || (email && id && smtp && pop3);
    return address && port && data && database && mail;
}

bool TKvoCaConfig::writeTo(TCBaseCFGFile& cfg)
{
    const TKvoTimeServerRecord& time = kvoTimeServerRecord();
    flags = time.on != 0 ? (flags | kCaFlagTimeService) : (flags & ~kCaFlagTimeService);
    bool passwords = cfg.writeInt("flags", flags);
    const bool address = cfg.writeString("LdapAddress", ldapAddress);
    const bool port = cfg.writeInt("LdapPort", static_cast<int>(ldapPort));
    const bool login = cfg.writeString("LdapLogin", ldapLogin);
    passwords = writePassword(cfg, "caIniData1", ldapLogin, ldapPassword, sizeof ldapPassword) && passwords;
    passwords =
        writePassword(cfg, "caIniData2", ldapLogin, ldapKeyPassword, sizeof ldapKeyPassword) && passwords;
    cfg.writeString("LdapKeyFile", ldapKeyFile);
    cfg.writeString("LdapServerFile", ldapServerFile);
    cfg.writeString("LdapBaseDN", ldapBaseDN);
    const bool input = cfg.writeString("InputDir", inputDir);
    const bool output = cfg.writeString("OutputDir", outputDir);
    const bool email = cfg.writeString("UserEmail", userEmail);
    const bool id = cfg.writeString("UserID", userID);
    passwords = writePassword(cfg, "caIniData3", userID, mailPassword, sizeof mailPassword) && passwords;
    const bool smtp = cfg.writeString("SmtpHost", smtpHost);
    const bool pop3 = cfg.writeString("Pop3Host", pop3Host);
    cfg.writeInt("SmtpPort", smtpPort);
    cfg.writeInt("Pop3Port", pop3Port);
    cfg.writeInt("ScanPeriod", scanPeriod);
    cfg.writeInt("MailTimeOut", mailTimeOut);
    cfg.writeString("MailSubjPrefix", mailSubjPrefix);
    const bool data = cfg.writeString("localDataDir", localDataDir);
    const bool database = writeDbRecord(cfg, nullptr);
    cfg.writeInt("ServerPort", serverPort);
    cfg.writeInt("ClientCheckTimeout", clientCheckTimeout);
    cfg.writeString("extCrlRepository", extCrlRepository);
    cfg.writeInt("msgPerseance", msgPerseance);
    cfg.writeInt("autolockTime", autolockTime);
    cfg.writeInt("crlPreupdationTime", crlPreupdationTime);
    cfg.writeString("sntpServer", time.server);
    cfg.writeInt("sntpsntpPort", time.port);
    cfg.writeInt("sntpDelta", time.delta);
    // A password that could not be stored scrambled fails the save: the file must not keep an
    // older password beside newer values.
    return address && port && login && input && output && email && id && smtp && pop3 && data && database &&
           passwords;
}

bool TKvoCaConfig::loadConfig()
{
    TCIniFile ini(iniFileName().c_str(), kSection);
    return readFrom(ini);
}

bool TKvoCaConfig::saveConfig()
{
    const std::string name = osPath(iniFileName());
    if (name.empty()) {
        return false;
    }
    // A key another writer saves while the values go into the copy must not be lost when the copy
    // replaces the file: the copy goes in place only under the folder's save lock (the lock every
    // ini write takes), and only while the file still holds what the copy started from; otherwise
    // the save starts again from the file as it is now.
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        // The values go into a copy of the file that only its owner may read (it holds the
        // scrambled passwords); the copy replaces the file (through a link, the file the link leads
        // to) when every value is in it.
        kvo::platform::AtomicSave save;
        if (save.begin(name.c_str(), true) != 0) {
            return false;
        }
        // Only a missing file starts the copy empty; one that is no regular ini file is kept as it is.
        std::string content;
        const int readErr =
            kvo::platform::readRegularFile(save.target().c_str(), kvo::platform::kProfileMaxFile, &content);
        if ((readErr != 0 && readErr != ENOENT) || save.write(content.data(), content.size()) != 0) {
            return false;
        }
        // The ini writes replace the copy under its name; the commit takes the copy by that name.
        kvo::platform::fileClose(save.releaseFd());
        TCIniFile ini(systemPath(save.tempName()).c_str(), kSection);
        if (!writeTo(ini)) {
            return false;
        }
        kvo::platform::SaveLock lock;
        if (lock.take(save.target().c_str()) != 0) {
            return false;
        }
        std::string now;
        const int nowErr =
            kvo::platform::readRegularFile(save.target().c_str(), kvo::platform::kProfileMaxFile, &now);
        if (nowErr == readErr && now == content) {
            return save.commit() == 0;
        }
        // Changed meanwhile (the copy is dropped with `save`): again, from the file as it is now.
    }
    return false;
}

bool TKvoCaConfig::createFolders(bool withKeys)
{
    auto make = [](const TCString& path) {
        char buf[2048] = {};
        copyText(buf, sizeof buf, path.c_str());
        return checkDir(buf, true, false) == 0;
    };
    const TCString data(localDataDir);
    bool ok = make(logFolder());
    ok = make(makePathName(data, TCString("Temp/mailIn/mailBox"))) && ok;
    ok = make(makePathName(data, TCString("Temp/mailOut/mailBox"))) && ok;
    ok = make(makePathName(data, TCString("bad"))) && ok;
    if (withKeys) {
        ok = make(keysFolder()) && ok;
    }
    if ((flags & kCaFlagFixedDatabase) == 0) {
        ok = make(extractDirectory(TCString(db.databaseFile), false)) && ok;
    }
    if ((flags & kCaFlagKeepCrlArchive) != 0) {
        ok = make(makePathName(data, TCString("crlArch"))) && ok;
    }
    return ok;
}
