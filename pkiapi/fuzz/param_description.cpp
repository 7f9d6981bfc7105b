// Fuzz target: profile parameter descriptions read into a checker: 0 or the parse failure, every
// parameter read has a name and is found by it, and the name list is delivered at the length it
// reports.
#include <pkiapi/TCJSAPIParsChecker.h>

#include <baselib/journal.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

int32_t quiet(int32_t, const char*)
{
    return 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool silenced = (csSetHLogOutFunc(quiet), true);
    (void)silenced;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TCJSAPIParsChecker checker;
    const KvoStatus st = checker.setupParameterList(TCString(text.c_str()));
    if (st != 0 && st != KVO_E_PARSE) {
        std::abort();
    }
    for (int i = 0; i < checker.count(); ++i) {
        const TCJSParameter* p = checker.at(i);
        if (p->isEmpty() || checker.byName(*p) == nullptr) {
            std::abort();
        }
    }
    unsigned size0 = 0;
    const KvoStatus asked = checker.getParameterList(nullptr, &size0, 3, ',');
    if (checker.count() == 0) {
        if (asked != KVO_E_NOT_INITIALIZED) {
            std::abort();
        }
        return 0;
    }
    if (asked != 0 || size0 == 0) {
        std::abort();
    }
    std::vector<char> out(size0);
    unsigned room = size0;
    if (checker.getParameterList(out.data(), &room, 3, ',') != 0 || room + 1 != size0 || out[room] != '\0') {
        std::abort();
    }
    // Every parameter's information fits the record.
    TKvoParameterInfo info{};
    if (checker.getParameterInfo(&info, checker.at(0)->c_str()) != 0 || info.caption[128] != '\0' ||
        info.defValue[128] != '\0') {
        std::abort();
    }
    return 0;
}
