// Start-up of the provider when the library is loaded: CSPInitialize (pool, generator seeding,
// self-tests). A library cannot refuse to load here, so a failed start-up is reported on the
// console and leaves the provider uninitialised: every context creation then fails.
#include "selftest_impl.h"

#include <algprov/csp_init.h>

#include <cstdio>
#include <string>

namespace algprov::selftest {
namespace {

// The message's texts are code page 1251; the console takes UTF-8.
std::string cp1251ToUtf8(const char* s)
{
    std::string out;
    for (; *s != '\0'; ++s) {
        const unsigned char c = static_cast<unsigned char>(*s);
        unsigned cp = c;
        if (c >= 0xC0) {
            cp = 0x410 + (c - 0xC0);
        } else if (c == 0xA8) {
            cp = 0x401;
        } else if (c == 0xB8) {
            cp = 0x451;
        } else if (c >= 0x80) {
            cp = '?';
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

void showStartupFailure(CSPStatus code)
{
    char text[257];
    startupFailureText(code, text, sizeof text);
    const std::string caption = cp1251ToUtf8("Ошибка");
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), cp1251ToUtf8(text).c_str());
}

__attribute__((constructor)) void providerLoad()
{
    const CSPStatus rc = CSPInitialize();
    if (rc != CSP_OK) {
        showStartupFailure(rc);
    }
}

} // namespace
} // namespace algprov::selftest
