// Fuzz target: bytes read as a received signed XML document (directives and macros off) and
// checked with a certificate lookup that refuses every signer: the check must never succeed, and
// the signer's description is read whatever the structure holds.
#include <pkicore/keys/TVmXMLSigner.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <baselib/journal.h>
#include <baselib/status_codes.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/objects/xml/TCXMLNode.h>
#include <pkicore/objects/xml/TCXMLParser.h>

#include "fuzz_streams.h"

namespace {

int32_t quietJournal(int32_t, const char*)
{
    return 0;
}

int refuse(TKvo509*, void*, const TCASN1OctetString&)
{
    return static_cast<int>(KVO_E_NO_CERTIFICATE);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = (csSetHLogOutFunc(quietJournal), true);
    (void)quiet;
    TCXMLNodeParser parser(false);
    parser.setDirectives(false);
    TCString text = kvo_fuzz::wholeText(data, size);
    if (parser.doParse(text) != 0 || parser.rootPtr() == nullptr) {
        return 0;
    }
    convertAttrCP(parser.rootPtr());
    TVmXMLSigner signer(refuse, nullptr);
    if (signer.setSignRoot(parser.rootPtr(), true) != 0) {
        return 0;
    }
    (void)signer.getSignerIDStr();
    (void)signer.signer().oneLine();
    if (!bxl::isFailure(signer.verify())) {
        std::abort();
    }
    return 0;
}
