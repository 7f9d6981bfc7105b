// Fuzz target for request contexts and signed requests: arbitrary bytes decoded as a request
// context (a record, or a bare request the context wraps) and as a signed request; what decodes is
// asked for its request in every form, its identifiers, time, signers, tag data and view, and its
// encoding must decode again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <openssl/err.h>

#include <pkicore/objects/requests/TKvo509Req.h>
#include <pkicore/objects/requests/TKvo509ReqCtx.h>
#include <pkicore/objects/requests/TKvoSignedReq.h>
#include <pkicore/ossl/dstu/dstu_engine.h>

namespace {

std::vector<unsigned char> encode(TKvo509Base& ctx)
{
    std::vector<unsigned char> der(static_cast<std::size_t>(ctx.derSize()));
    if (der.empty() || ctx._do_i2d(der.data()) != static_cast<int>(der.size())) {
        return {};
    }
    return der;
}

void signedRequest(std::vector<unsigned char>& bytes)
{
    TKvoSignedReq req;
    if (req.d2i(bytes.data(), static_cast<int>(bytes.size())) == nullptr) {
        return;
    }
    req.empty();
    req.getKeyID();
    req.getUserID();
    req.getSubject();
    req.getFlags();
    req.numOfSign();
    req.getSignerKeyIDStr(0);
    int index = 0;
    req.verifyAll(index);
    long code = 0;
    req.getCode(code);
    TCString text;
    req.isRejected(&text);
    TCString html;
    req.getView(html, false);
    const std::vector<unsigned char> der = encode(req);
    if (!der.empty()) {
        std::vector<unsigned char> copy = der;
        TKvoSignedReq again;
        if (again.d2i(copy.data(), static_cast<int>(copy.size())) == nullptr || encode(again) != der) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Kvo_OSSLInit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> bytes(data, data + size);
    TKvo509ReqCtx ctx;
    if (ctx.d2i(bytes.data(), static_cast<int>(bytes.size())) != nullptr) {
        ctx.getType();
        ctx.getGenTime();
        std::vector<unsigned char> buf(ctx.getKeySize());
        unsigned len = static_cast<unsigned>(buf.size());
        ctx.getReqData(buf.data(), &len);
        len = static_cast<unsigned>(buf.size());
        ctx.getP7ReqData(buf.data(), &len);
        len = 0;
        ctx.getP10ReqData(nullptr, &len);
        std::vector<unsigned char> p10(len);
        ctx.getP10ReqData(p10.data(), &len);
        TKvo509Req req;
        ctx.asP10Req(&req);
        ctx.getReq();
        ctx.getKeyID();
        ctx.getUserID();
        ctx.getFlags();
        TKvoSignedReq signedReq;
        ctx.asP7Req(&signedReq);

        std::vector<unsigned char> der = encode(ctx);
        if (!der.empty()) {
            TKvo509ReqCtx again;
            if (again.d2i(der.data(), static_cast<int>(der.size())) != der.data() + der.size() ||
                encode(again) != der) {
                std::abort();
            }
        }
    }
    signedRequest(bytes);
    ERR_clear_error();
    return 0;
}
