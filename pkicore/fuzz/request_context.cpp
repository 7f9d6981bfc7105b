// Fuzz target for request contexts: arbitrary bytes decoded as a request context (a record, or a
// bare request the context wraps); what decodes is asked for its request in every form, its
// identifiers and time, and its encoding must decode again to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <openssl/err.h>

#include <pkicore/objects/TKvo509Req.h>
#include <pkicore/objects/TKvo509ReqCtx.h>
#include <pkicore/ossl/dstu_engine.h>

namespace {

std::vector<unsigned char> encode(TKvo509ReqCtx& ctx)
{
    std::vector<unsigned char> der(static_cast<std::size_t>(ctx.derSize()));
    if (der.empty() || ctx._do_i2d(der.data()) != static_cast<int>(der.size())) {
        return {};
    }
    return der;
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
    if (ctx.d2i(bytes.data(), static_cast<int>(bytes.size())) != bytes.data()) {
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

        std::vector<unsigned char> der = encode(ctx);
        if (!der.empty()) {
            TKvo509ReqCtx again;
            if (again.d2i(der.data(), static_cast<int>(der.size())) != der.data() + der.size() ||
                encode(again) != der) {
                std::abort();
            }
        }
    }
    ERR_clear_error();
    return 0;
}
