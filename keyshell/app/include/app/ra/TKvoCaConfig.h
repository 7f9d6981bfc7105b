// The configuration object the viewer shares with the system's certification-authority programs:
// program and data folders, directory-service, mail, database and time-service settings and the
// registration-service address, kept in the ini file "KvoCA" + suffix + ".ini" beside the program
// (section "Config"), its passwords stored scrambled with GOST 28147-89.
#pragma once

#include <baselib/TCString.h>

#include <cstdint>

class TCBaseCFGFile;

/// The database settings of a configuration: server address, database file, user and password.
struct TKvoCaDbRecord
{
    char serverAddress[260];
    char databaseFile[260];
    char user[64];
    char password[32];
};

/// The base of the CA programs' configuration objects: every operation answers what a
/// configuration without a file would. Texts are code page 1251.
class TKvoCABaseConfig
{
public:
    TKvoCABaseConfig() = default;
    virtual ~TKvoCABaseConfig() = default;
    TKvoCABaseConfig(const TKvoCABaseConfig&) = delete;
    TKvoCABaseConfig& operator=(const TKvoCABaseConfig&) = delete;

    /// Clears the flags.
    virtual void setDefaults();
    /// The configuration file's name is not empty and the file exists.
    virtual bool configFileExists();
    /// False: the base has no file.
    virtual bool loadConfig();
    virtual bool saveConfig();
    /// True: the base makes no folders.
    virtual bool createFolders(bool withKeys);
    /// The empty text.
    virtual TCString configFileName();
    virtual bool isConfigured();
    /// isConfigured and testFlags40001.
    virtual bool isReady();
    /// $ALLUSERSPROFILE (the program's folder when that is empty), "Velmar" and the program's name
    /// without extension; created when missing.
    virtual TCString dataFolder();
    virtual TCString logFolder();
    /// Flag 0x20 is set.
    virtual bool testFlag20();
    /// Both bits of 0x40001 are set.
    virtual bool testFlags40001();
    /// 0.
    virtual int extraTest();

    std::int32_t flags = 0;
};

/// The CA configuration with its defaults, ini keys and stored passwords. One static instance
/// (kvoCaConfig) is built before the program's entry.
class TKvoCaConfig : public TKvoCABaseConfig
{
public:
    /// Clears the database record, keeps the configuration name ("RCAData" for null) and calls
    /// setDefaults.
    explicit TKvoCaConfig(const char* name = nullptr);
    ~TKvoCaConfig() override;

    /// The defaults: ports, hosts, time-outs, the program folder and the data folder.
    void setDefaults() override;
    /// Reads section "Config" of iniFileName (readFrom); false when values that count are missing.
    bool loadConfig() override;
    /// Writes every key (writeTo) into a copy of the ini file readable by its owner alone, which
    /// then replaces the file whole; a failed save leaves the old file. False when a value that
    /// counts could not be written or the file not replaced.
    bool saveConfig() override;
    /// Creates the log folder, "Temp/mailIn/mailBox", "Temp/mailOut/mailBox" and "bad" under the
    /// data folder; with withKeys the keys folder; unless flag 0x400 the database file's folder;
    /// with flag 0x4 "crlArch". Whether every folder exists afterwards.
    bool createFolders(bool withKeys) override;
    TCString configFileName() override;
    /// The directory server address is not empty.
    bool isConfigured() override;
    TCString dataFolder() override;
    /// The data folder and "Logs".
    TCString logFolder() override;

    /// Reads the values from cfg's current section. The passwords are decrypted with their login
    /// names; missing keys take the defaults of a file without them. Whether the directory address
    /// and port, the data folder, the database record and (unless flag 0x20000000) the mail
    /// addresses and hosts were read.
    virtual bool readFrom(TCBaseCFGFile& cfg);
    /// Writes every value (numbers as decimal text, passwords encrypted as 33-byte structures);
    /// whether the directory, folder, mail and database values were written.
    virtual bool writeTo(TCBaseCFGFile& cfg);
    /// The data folder and "CAKeys".
    virtual TCString keysFolder();
    virtual TCString databaseFile();
    virtual TCString reservedText1();
    /// The override when set, else the program folder joined with "KvoCA", the suffix and ".ini".
    virtual TCString iniFileName();
    virtual TCString storedDataFolder();
    virtual TCString reservedText2();
    /// "*.p7m,*.crl,*.ok?"
    virtual TCString incomingFileMask();
    /// The revocation lists and the .iz3 and .iz1 files: "*.crl,*.iz3,*.iz1".
    virtual TCString crlAndIzFileMask();
    /// 3741, 1 and 0.
    virtual int reservedValue1();
    virtual int reservedValue2();
    virtual int reservedValue3();

    /// A non-empty path becomes the data folder and, unless flag 0x400, the database file becomes
    /// that folder, "DataBase" and "KvoCA.fdb".
    void setDataFolder(const char* path);
    /// The registration-service address (cut to 222 characters; null: empty).
    void setRegistrationAddress(const char* address);
    const char* registrationAddress() const { return registrationAddress_; }
    const char* name() const { return name_.c_str(); }

    /// Encrypts (encrypt true: at most 32 characters of the text at block) or decrypts in place
    /// the 32-byte block of a stored password with GOST 28147-89 simple replacement under the
    /// cipher wrapper's built-in key; the GOST 34.311 hash of login takes the place of the
    /// synchronisation value. After decrypting byte 31 is 0. Stored ini files depend on exactly
    /// this transformation. False, with the block wiped, when it cannot be processed.
    static bool scrambleIniPassword(const char* login, std::uint8_t* block, bool encrypt);

    /// Process-wide: a path used in place of the ini file's name, and the suffix of that name
    /// (both empty at start; null empties).
    static void setIniFileOverride(const char* path);
    static void setIniFileSuffix(const char* suffix);

    std::int32_t scanPeriod = 0;
    char programFolder[260] = {};
    std::int32_t autolockTime = 0;
    char ldapAddress[128] = {};
    std::uint32_t ldapPort = 0;
    char ldapLogin[256] = {};
    char ldapPassword[32] = {}; ///< "caIniData1"
    char ldapKeyFile[260] = {};
    char ldapKeyPassword[32] = {}; ///< "caIniData2"
    char ldapServerFile[260] = {};
    char ldapBaseDN[260] = {};
    char localDataDir[260] = {};
    char inputDir[260] = {};
    char outputDir[260] = {};
    char userEmail[65] = {};
    char userID[65] = {};
    char mailPassword[33] = {}; ///< "caIniData3"
    char smtpHost[260] = {};
    char pop3Host[260] = {};
    char mailSubjPrefix[65] = {};
    std::int32_t smtpPort = 0;
    std::int32_t pop3Port = 0;
    std::int32_t mailTimeOut = 0;
    TKvoCaDbRecord db = {};
    std::int32_t serverPort = 0;
    std::int32_t clientCheckTimeout = 0;
    char extCrlRepository[65] = {};
    std::int16_t msgPerseance = 0;
    std::int16_t crlPreupdationTime = 0;

private:
    bool readDbRecord(TCBaseCFGFile& cfg, const char* prefix);
    bool writeDbRecord(TCBaseCFGFile& cfg, const char* prefix);

    char registrationAddress_[223] = {};
    TCString name_;
};

/// The flag bits of TKvoCABaseConfig::flags the configuration reads.
inline constexpr std::int32_t kCaFlagKeepCrlArchive = 0x4;
inline constexpr std::int32_t kCaFlagTimeService = 0x80;
inline constexpr std::int32_t kCaFlagFixedDatabase = 0x400;
inline constexpr std::int32_t kCaFlagMailNotCounted = 0x20000000;

/// The program's configuration object, built before its entry.
TKvoCaConfig& kvoCaConfig();
