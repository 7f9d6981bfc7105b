// A registered certificate profile as the PKI objects read it: number, caption, flags, the
// user-identifier mask and the print header and footer; and the lookup by profile OID text.
#pragma once

#include <baselib/TCString.h>
#include <pkicore/export.h>

/// Profile flag bits read by the PKI objects.
enum TCXProfileFlag : unsigned {
    pfKeyControl = 0x0004,
    pfCALocal = 0x0010,
};

/// One certificate profile; the text is the profile's name. Not safe for concurrent use.
class PKICORE_API TCXProfileDescriptor : public TCString
{
public:
    TCXProfileDescriptor();
    ~TCXProfileDescriptor() override;

    int number = 0;
    unsigned flags = 0;
    TCString caption;
    /// Dotted OID of the profile, set at registration.
    TCString profileOID;
    /// Comma-separated names of the object attributes the user identifier is made of.
    TCString uidMask;
    /// Days before a certificate's end from which its key change is due ("changeWarn"); 0 means
    /// the default of 14.
    int changeWarnDays = 0;
    /// HTML put at the top and bottom of printed views (the system's own configuration).
    TCString printHeader;
    TCString printFooter;
};

/// The registered profile whose OID text equals id exactly; null when none. Not owned.
PKICORE_API TCXProfileDescriptor* getXProfileStr(const TCString& id);
