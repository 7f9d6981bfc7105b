// Fuzz target: parameter texts checked against the built-in description and against one with a
// required region (so the capital's rule runs), with a bounded error buffer and without one: the
// same status either way, one of the three a check gives, nothing written past the room.
#include <pkiapi/TCJSAPIParsChecker.h>

#include <baselib/journal.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int32_t quiet(int32_t, const char*)
{
    return 0;
}

struct Checkers
{
    Checkers()
    {
        csSetHLogOutFunc(quiet);
        if (builtIn.initFromTemplate(nullptr, 0) != KVO_W_DEFAULT_DESCR ||
            regional.setupParameterList(
                TCString("{\"p\":{\"fields\":[{\"name\":\"LOCALITY_NAME\",\"optional\":true},"
                         "{\"name\":\"STATE_OR_PROVINCE_NAME\"},{\"name\":\"CN\"}]}}")) != 0) {
            std::abort();
        }
    }
    TCJSAPIParsChecker builtIn;
    TCJSAPIParsChecker regional;
};

void checkOne(const TCJSAPIParsChecker& checker, const char* text, unsigned room)
{
    constexpr std::size_t kGuard = 8;
    std::vector<char> bytes(room + 2 * kGuard, '#');
    char* err = bytes.data() + kGuard;
    const KvoStatus st = checker.checkParamString(text, err, room);
    if (st != 0 && st != KVO_E_MISSING_PARAM && st != KVO_E_BAD_STRUCTURE) {
        std::abort();
    }
    if (checker.checkParamString(text, nullptr, room) != st) {
        std::abort();
    }
    for (std::size_t i = 0; i < kGuard; ++i) {
        if (bytes[i] != '#' || bytes[kGuard + room + i] != '#') {
            std::abort();
        }
    }
    if (st != 0 && room > 0 && std::memchr(err, '\0', room) == nullptr) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Checkers checkers;
    if (size == 0) {
        return 0;
    }
    // The first byte chooses the error buffer's room (0 included).
    const unsigned room = data[0] % 40;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    checkOne(checkers.builtIn, text.c_str(), room);
    checkOne(checkers.regional, text.c_str(), room);
    return 0;
}
