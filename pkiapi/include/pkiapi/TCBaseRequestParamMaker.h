// The request parameter maker: a certificate profile's subject and extension templates filled
// from name=value parameter lines, and from them new keys, certificate requests and new key
// containers made inside a context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <baselib/TCFlags.h>
#include <baselib/TCString.h>
#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TKvoP12Template.h>
#include <pkicore/objects/x509/TCX509Entry.h>
#include <pkicore/objects/x509/TCXExtList.h>
#include <pkicore/objects/x509/x509v3ext.h>

class TCBaseUserKeysContext;
class TCDSTUDomainPars;
class TCXEditsList;
class TCXProfileDescriptor;
class TKvo509;
class TKvo509Csp;
class TKvo509Req;

/// Key-generation flag bits (shared with the container's alreadyGenerated).
enum TCReqMakerFlag : unsigned {
    /// Replace each new request by one signed with the context's current key.
    rmSignOwnRequest = 0x10,
    /// Put the profile's key-agreement parameters into the signature request.
    rmKAParsInSignReq = 0x1000,
    /// Generate a key-agreement key pair and its request.
    rmKeyAgreementKeys = 0x10000,
    /// Generate a signature key pair and its request (for the container-making operations, a
    /// word asking for neither kind of key means this, with its other bits).
    rmSignatureKeys = 0x20000,
    /// Leave the key-usage extension as the profile gives it.
    rmKeepKeyUsage = 0x40000,
};

/// Fills a profile's templates from parameters and makes keys, requests and containers with them.
/// Made per operation; not safe for concurrent use. Every operation is non-virtual; a derived
/// maker overrides only the destructor.
class PKIAPI_API TCBaseRequestParamMaker
{
public:
    /// Empty lists; no profile, pattern or context; the own template in use.
    TCBaseRequestParamMaker();
    /// As above, then (profile not null) the lists filled from profile and the title set; the
    /// context stored. Neither pointer is owned.
    TCBaseRequestParamMaker(TCXProfileDescriptor* profile, TKvo509Csp* csp);
    TCBaseRequestParamMaker(const TCBaseRequestParamMaker&) = delete;
    TCBaseRequestParamMaker& operator=(const TCBaseRequestParamMaker&) = delete;
    virtual ~TCBaseRequestParamMaker();

    // ---- Accessors.
    TCX509NameList& nameList() { return nameList_; }
    TCXExtList& editExtensions() { return editExts_; }
    TCXExtList& fullExtensions() { return fullExts_; }
    TCXProfileDescriptor* profile() const { return profile_; }
    TX509v3ExtList& x509Extensions() { return x509Exts_; }
    const TCString& title() const { return title_; }
    TKvo509* pattern() const { return pattern_; }
    TKvo509Csp* getCsp() const { return csp_; }
    void setCsp(TKvo509Csp* csp) { csp_ = csp; }
    TKvoP12Template& p12Template() { return ownTemplate_; }
    /// The crypto-parameter template in use (the own one unless createNewCSP_ex gave another).
    TKvoP12Template* templateInUse() const { return template_; }
    const TCString& challengePassword() const { return challengePassword_; }

    // ---- Profile and pattern.
    /// Stores profile (not owned; may be null), refills the three lists from it, sets the title.
    void setProfile(TCXProfileDescriptor* profile);
    /// The registered profile of that number through setProfile: 0, or 0xC0800046 when none.
    KvoStatus setProfileID(int id);
    /// The profile of that number; when none is registered, the maker's own copy of the default
    /// profile renumbered to id with the profile object "1.3.6.1.4.1.7845.2.1.12.<id>" (the
    /// registered default stays as it is). 0, or 0xC0800046 without a default profile or when the
    /// number's profile object cannot be made (a journal line says so).
    KvoStatus useProfileOrDefault(int id);
    /// Stores cert (not owned). When not null: the request extensions, both extension lists and
    /// the subject template take its values and the title names the key change. Set a profile first.
    /// A template of its own value that cannot take the certificate's value is remembered:
    /// prepareParams refuses the request while that template still holds what it held.
    void setPattern(TKvo509* cert);

    // ---- Parameters.
    /// The entry of list found by path (else by name, ignoring case) takes value; true when found.
    bool addParameter(const char* path, const TCString& value, TCXEditsList* list);
    bool addSubjectParameter(const char* path, const TCString& value);
    bool addExtParameter(const char* path, const TCString& value);
    /// Adds an extended-key-usage purpose (short name) to the full extension list; true, or false
    /// (nothing changed) when the usage there would no longer build with it (one given as encoded
    /// bytes takes no purpose).
    bool addEKUFlag(const TCString& purpose);
    /// Adds a binary extension from "[!]oid:value"; true on success. False, nothing changed, when
    /// the value builds no extension: a binary value is whole pairs of hexadecimal digits (blanks
    /// between them), one of an extension the crypto library knows is its configuration text.
    bool addCustomExt(const TCString& text);
    void assignChallengePassword(const char* password);
    /// The subject-parameter table's setter of name (ignoring case): 0 when it answers true,
    /// 0xC0800049 when the name is unknown or the setter answers false.
    KvoStatus setParameter(const TCString& name, const TCString& value);
    /// A parameter text of lines separated by ";" or line feeds (CR LF too): 0, 0xC0800014 for a
    /// line with an empty name or value, 0xC0800049 for an unusable name, value or purpose (with a
    /// journal line naming the line).
    KvoStatus setReqParams(const char* text);
    /// Merges the edited templates into the full list and the full list into the request
    /// extensions; the flags are not used. 0; 0xC0800049 (with a journal line naming the
    /// extension, nothing merged) while a template whose value the pattern's extension could not
    /// give still holds its former value: the request would go without that extension.
    KvoStatus prepareParams(const TCFlags<unsigned long>& flags);

    // ---- Keys and requests.
    /// The container's default domain parameters from the template in use.
    KvoStatus initCtxCryptoPars(int profileId, TCBaseUserKeysContext& container);
    /// Generates the keys and requests the flags ask for.
    KvoStatus generateKeys(TKvo509Csp* csp, unsigned flags);
    /// Replaces the stored request by its form signed with the context's current key.
    KvoStatus signOwnRequest(TKvo509Csp* csp, TKvo509Req* req, unsigned flags);
    /// Key-agreement domain parameters for a key change into pars; pars, or null.
    TCDSTUDomainPars* findSutableEncodeDomainPars(TCDSTUDomainPars* pars);
    /// A new container from a template in memory, with a signature key and its request.
    KvoStatus createNewCSP(const void* tmpl, unsigned tmplSize, int profileId, const char* params,
                           const char* fileName, const char* password, TKvo509Csp* csp);
    /// A new container from a template file; no parameter text.
    KvoStatus createNewCSP0(const char* tmplFile, const char* fileName, const char* password, TKvo509Csp* csp,
                            unsigned flags, int profileId);
    /// A new container from a loaded template (not owned).
    KvoStatus createNewCSP_ex(TKvoP12Template* tmpl, int profileId, const char* params, const char* fileName,
                              const char* password, TKvo509Csp* csp, unsigned flags);

    // ---- Request checks.
    /// 0 when the request has no profile or carries every required attribute; 0xC0800005 (with a
    /// journal line naming the missing fields) otherwise. The flag is not used.
    KvoStatus checkReqObligatoryPars(TKvo509Req* req, bool flag);
    /// Adds to the request every extension of its profile it lacks; the number of templates.
    int checkProfileExtsInReq(TKvo509Req* req);

private:
    void fillFromProfile();
    void fillFromPattern(TCXExtList& templates);

    /// A template that could not take the pattern's value: its NID and the value it kept.
    struct UnreadExt
    {
        int nid;
        TCString value;
    };

    TCX509NameList nameList_;
    TCXExtList editExts_;
    TCXExtList fullExts_;
    TCXProfileDescriptor* profile_ = nullptr;
    TX509v3ExtList x509Exts_;
    TCString title_;
    TKvo509* pattern_ = nullptr;
    TKvo509Csp* csp_ = nullptr;
    TKvoP12Template ownTemplate_;
    TKvoP12Template* template_ = nullptr;
    TCString challengePassword_;
    /// The maker's own renumbered copy of the default profile (see useProfileOrDefault).
    std::unique_ptr<TCXProfileDescriptor> ownDefault_;
    std::vector<UnreadExt> unreadExts_;
};

/// Switches member of the set-valued template extName of list on (every bit of mask set in word)
/// or off; a template left without members is removed when dropEmpty.
PKIAPI_API void setFlagsValue(TCXExtList* list, const char* extName, const char* member, int word, int mask,
                              const char* type, bool dropEmpty);
