// Search filters of the certificate database: a record whose mask names the fields to match, plus
// date ranges and a set of wanted states; the additional SQL condition the database module
// receives, in-memory matching, filter XML, edit entries and unique filters. The access-control
// filter adds conditions on the issuer and the previous certificate.
#pragma once

#include <cstdint>

#include <baselib/TCCollection.h>
#include <baselib/TCFlags.h>
#include <baselib/TCString.h>
#include <pkiapi/TKvoDBDescriptor.h>
#include <pkiapi/export.h>

class TCXMLNode;
class TCXEditsEntry;

/// Range flags: which bounds a filter sets.
enum TKvoDBRange : std::uint32_t {
    kvoRngNotBeforeFrom = 0x1,
    kvoRngNotBeforeTo = 0x2,
    kvoRngNotAfterFrom = 0x4,
    kvoRngNotAfterTo = 0x8,
    kvoRngRevokationFrom = 0x10,
    kvoRngRevokationTo = 0x20,
    kvoRngRegistrationFrom = 0x40,
    kvoRngRegistrationTo = 0x80,
    kvoRngIssuerProfile = 0x100,
    kvoRngIssuerStatus = 0x200,
    kvoRngIssuerFlags = 0x400,
    kvoRngPrevStatus = 0x800,
    kvoRngPrevFlags = 0x1000,
    kvoRngReqDateFlags = 0x2000,
};

/// Status bits that make Status a set of state flags, and the flag of the lock mark.
constexpr std::uint32_t kKvoStateSetBits = 0x7FFF0000u;
constexpr std::uint32_t kKvoStateLockFlag = 0x40000000u;

/// A search filter. Not locked: one thread at a time.
class PKIAPI_API TKvoDBFilter : public TKvoDBDescriptor
{
public:
    /// Stores the class, then clears, which sets the class back to 0 (kept: stored filters and
    /// their callers expect a new filter of class 0).
    explicit TKvoDBFilter(unsigned objectClass = 0);
    TKvoDBFilter(const TKvoDBFilter& other);
    TKvoDBFilter& operator=(const TKvoDBFilter& other);
    ~TKvoDBFilter() override;

    /// The record update; from a filter also every bound whose presence bit is set there.
    void updateFrom(const TKvoDBDescriptor& source, std::uint64_t fields) override;
    /// clear, then updateFrom(source, 0).
    void copyFrom(const TKvoDBDescriptor* source) override;
    /// Record cleared, size word the module filter size, ranges and bounds 0.
    void clear() override;
    /// Reads the filter attributes of node (then of its parents); 0, or 0xC0800005 for null.
    virtual int fromXML_Int(const TCXMLNode* node);
    /// Writes "Class", "Fields", "ExFields" and every used field and set bound as attributes.
    virtual int toXML_Int(TCXMLNode* node);
    virtual std::uint64_t getParentsUsedFields() { return 0; }
    virtual std::uint32_t getParentsExFlags() { return 0; }
    /// True when no set bound excludes the record (bounds inclusive).
    virtual bool matchRecord(const TKvoDBDescriptor& record) const;
    /// Fills the entries named like the XML attributes (bounds converted to local time first).
    virtual bool setEntryValues(TCXEditsEntry* entry);
    /// Reads those entries back; the mask becomes the fields found; bounds back to UTC. True only
    /// when every read succeeded.
    virtual bool getEntryValues(TCXEditsEntry* entry);

    // ---- module form ----------------------------------------------------------------------
    void toModuleForm(TKvoDBFilterInfoEx& out) const;
    /// False, nothing changed, for null or a size word below the module filter size.
    bool fromModuleForm(const TKvoDBFilterInfoEx* source);
    using TKvoDBDescriptor::fromModuleForm;
    using TKvoDBDescriptor::toModuleForm;

    bool empty() const;
    TCFlags<std::uint32_t>& rangeFlags() { return rangeFlags_; }
    const TCFlags<std::uint32_t>& rangeFlags() const { return rangeFlags_; }

    // ---- bounds: stored with their presence bit when not 0 ----------------------------------
    void setNotBeforeDateFrom(std::uint32_t t) { setBound(0, t); }
    void setNotBeforeDateTo(std::uint32_t t) { setBound(1, t); }
    void setNotAfterDateFrom(std::uint32_t t) { setBound(2, t); }
    void setNotAfterDateTo(std::uint32_t t) { setBound(3, t); }
    void setRevokationDateFrom(std::uint32_t t) { setBound(4, t); }
    void setRevokationDateTo(std::uint32_t t) { setBound(5, t); }
    void setRegistrationDateFrom(std::uint32_t t) { setBound(6, t); }
    void setRegistrationDateTo(std::uint32_t t) { setBound(7, t); }
    /// Bound i (0 to 7 in the order above).
    std::uint32_t bound(int i) const { return i >= 0 && i < 8 ? bounds_[i] : 0; }

    // ---- algorithm -------------------------------------------------------------------------
    /// The object number of AlgorithmID (1017 when empty).
    int getAlgID() const;
    void setAlgID(int nid);
    static int mapSnToAlgNid(const char* sn);
    static TCString mapAlgNidToSn(int nid);

    // ---- states ----------------------------------------------------------------------------
    /// Status is used and holds a set of state flags.
    bool haseStatusMask() const;
    std::uint32_t getStatusFlags() const;
    void setStatusFlags(std::uint32_t flags);
    /// The state of one flag bit, 0 for any other value.
    static std::uint32_t mapFlagsToStatus(std::uint32_t flag);
    /// The flag of a state (lock mark ignored), 0 for a state without one.
    static std::uint32_t mapStatusToFlag(std::uint32_t status);
    static bool isStatusOf(std::uint32_t status, std::uint32_t flags);

    /// record.matchFields(this, ignoring case) — with a state set, Status is tested for
    /// membership — and then matchRecord.
    bool matchRecFields(const TKvoDBDescriptor& record) const;

    /// Appends the range and state clauses (see the module's grammar in the source) to sql.
    TCString& getAditionalSQLCondition(TCString& sql);
    /// Appends the state clause and takes Status out of the fields the module matches.
    TCString& getAditionalStatusSQLCondition(TCString& sql);

    void toGMTDatePars();
    void toLocalDatesPars();

    /// "ReqStatus" for classes 3, 8 and 9, "CertStatus" otherwise.
    const char* getStatusIniName() const;
    TCString getTemplatePathname(const TCString& folder) const;

    int toXML(TCXMLNode* node) { return toXML_Int(node); }
    /// Mask and range flags emptied, then fromXML_Int; a failure is journalled and returned.
    int fromXML(const TCXMLNode* node);

    /// Writes the time as a date-and-time attribute when bit is set in flags. False when the time
    /// cannot be written as one.
    static bool setDateTimeAttr(TCXMLNode* node, const char* name, std::uint32_t time,
                                const TCFlags<std::uint32_t>& flags, std::uint32_t bit, int valueType);
    /// Reads a date-and-time attribute (or a decimal number) into *time and sets bit when present.
    static bool getDateTimeAttr(const TCXMLNode* node, const char* name, std::uint32_t* time,
                                TCFlags<std::uint32_t>& flags, std::uint32_t bit, int valueType);

protected:
    std::uint32_t sizeOfThis() const override { return KVO_FILTER_MODULE_SIZE; }
    void setBound(int i, std::uint32_t t);
    /// Reads this filter's own attributes from one element.
    void readAttributes(const TCXMLNode* node, std::uint64_t& fields);
    /// A number field's value as an unsigned word.
    std::uint32_t numberField(int field) const;

    TCFlags<std::uint32_t> rangeFlags_;
    std::uint32_t bounds_[8] = {};
};

/// A filter of the access-control rules: the filter plus conditions on the issuer's profile,
/// status and flags, the previous certificate's status and flags, and request date checks.
class PKIAPI_API TKvoACFilter : public TKvoDBFilter
{
public:
    explicit TKvoACFilter(unsigned objectClass = 0);
    TKvoACFilter(const TKvoACFilter& other);
    TKvoACFilter& operator=(const TKvoACFilter& other);
    ~TKvoACFilter() override;

    void updateFrom(const TKvoDBDescriptor& source, std::uint64_t fields) override;
    void clear() override;
    int fromXML_Int(const TCXMLNode* node) override;
    int toXML_Int(TCXMLNode* node) override;
    bool setEntryValues(TCXEditsEntry* entry) override;
    bool getEntryValues(TCXEditsEntry* entry) override;

    void setIssuerProfile(std::uint32_t v) { setField(0, kvoRngIssuerProfile, v); }
    void setIssuerStatus(std::uint32_t v) { setField(1, kvoRngIssuerStatus, v); }
    void setIssuerFlags(std::uint32_t v) { setField(2, kvoRngIssuerFlags, v); }
    void setPrevStatus(std::uint32_t v) { setField(3, kvoRngPrevStatus, v); }
    void setPrevFlags(std::uint32_t v) { setField(4, kvoRngPrevFlags, v); }
    void setReqDateCheckFlags(std::uint32_t v) { setField(5, kvoRngReqDateFlags, v); }

    std::uint32_t NBDays = 0;
    /// Issuer profile, issuer status, issuer flags, previous status, previous flags, request
    /// date check flags.
    std::uint32_t acFields[6] = {};

private:
    void setField(int i, std::uint32_t bit, std::uint32_t v);
};

/// How many of the bits first, first*2, first*4, ... not above last are set in value.
PKIAPI_API int countBits(unsigned value, unsigned first, unsigned last);
/// Registers the filters' flags-box descriptors (and "KvoDBFields", the record's field names).
PKIAPI_API void initFBDescriptors();
/// Fills filter with the fields of record named in names ('+' or ',' between names); false for no
/// known name or when a named field is empty in the record.
PKIAPI_API bool initUniqueFilter(const TKvoDBDescriptor& record, TCString& names, TKvoDBFilter& filter);
/// One unique filter per ','-separated item of text ("A+B,C": A and B together, or C) appended to
/// list when it applies; returns the list's count.
PKIAPI_API int initUniqueFilterList(const TKvoDBDescriptor& record, const TCString& text,
                                    TCCollection<TKvoDBFilter>* list);
