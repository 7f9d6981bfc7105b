// The process-wide password policy and the password quality test. The default password comes
// from a setting (an environment variable) with the built-in value as its default, so that a
// deployment can change it without a new build.
#include <baselib/password_policy.h>

#include "password_policy_impl.h"

#include <platform/secure_zero.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

struct Policy
{
    std::atomic<int> minFirst{1};
    std::atomic<int> minSecond{6};
    std::atomic<int> max{64};
    std::atomic<int> mode{kPasswordTestRepetition};
    std::mutex lock; // guards defaultPassword
    char defaultPassword[kDefaultPasswordMax + 1] = {};
    bool loaded = false;

    // A secret: wiped when the process ends.
    ~Policy() { kvo::platform::secureZero(defaultPassword, sizeof defaultPassword); }
};

Policy& policy()
{
    static Policy p;
    return p;
}

void storeDefault(Policy& p, const char* text)
{
    kvo::platform::secureZero(p.defaultPassword, sizeof p.defaultPassword);
    std::memcpy(p.defaultPassword, text, strnlen(text, kDefaultPasswordMax));
    p.loaded = true;
}

void loadDefaultOnce(Policy& p)
{
    if (!p.loaded) {
        const char* setting = std::getenv(kDefaultPasswordSetting);
        storeDefault(p, setting ? setting : kDefaultPasswordValue);
    }
}

// The characters of each class of the class rule, in code page 1251.
const char* const kClasses[] = {
    "ABCDEFGHIJKLMNOPQRSTUVWXYZАБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯІЇ",
    "abcdefghijklmnopqrstuvwxyzабвгдеёжзийклмнопрстуфхцчшщъыьэюяії",
    "0123456789",
    ",.?!~`;:'\"<>/@#$%^&*()-+=_|[]{}",
};

int testClasses(const char* pwd)
{
    bool seen[4] = {};
    for (const char* p = pwd; *p; ++p) {
        for (int k = 0; k < 4; ++k) {
            if (std::strchr(kClasses[k], *p)) {
                seen[k] = true;
            }
        }
    }
    const int classes = seen[0] + seen[1] + seen[2] + seen[3];
    return classes < 3 ? 1 : 0;
}

// A stretch is a run when no two neighbours in it differ by more than 1 in character code.
bool isRun(const unsigned char* s, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i) {
        const int d = static_cast<int>(s[i + 1]) - static_cast<int>(s[i]);
        if (d > 1 || d < -1) {
            return false;
        }
    }
    return true;
}

int testRepetition(const char* pwd, int minLen)
{
    const auto* s = reinterpret_cast<const unsigned char*>(pwd);
    const std::size_t len = std::strlen(pwd);
    if (minLen > 0 && len < static_cast<std::size_t>(minLen)) {
        return 1;
    }
    // A full tally of every byte value: no distinct character is lost or written past the end.
    unsigned counts[256] = {};
    std::size_t distinct = 0;
    unsigned highest = 0;
    for (std::size_t i = 0; i < len; ++i) {
        if (counts[s[i]]++ == 0) {
            ++distinct;
        }
        if (counts[s[i]] > highest) {
            highest = counts[s[i]];
        }
    }
    kvo::platform::secureZero(counts, sizeof counts);
    if (len / 3 >= distinct) {
        return 1;
    }
    const std::size_t half = len / 2;
    if (highest >= half + 1) {
        return 1;
    }
    if (isRun(s, 0, half) || isRun(s, half, len - 1) || isRun(s, 0, len - 1)) {
        return 1;
    }
    return 0;
}

} // namespace

void resetPasswordPolicy()
{
    Policy& p = policy();
    p.minFirst = 1;
    p.minSecond = 6;
    p.max = 64;
    p.mode = kPasswordTestRepetition;
    const std::lock_guard<std::mutex> guard(p.lock);
    p.loaded = false;
    loadDefaultOnce(p);
}

bool registerMinPassordLengs(int len, const char* /*name*/)
{
    policy().minFirst = len;
    policy().minSecond = len;
    return true;
}

int getMinPasswordLengs(const char* /*name*/)
{
    return policy().minFirst;
}

void setPassMinMax(int min, int max, const char* defaultPassword)
{
    Policy& p = policy();
    p.minFirst = min;
    p.minSecond = min;
    p.max = max;
    const std::lock_guard<std::mutex> guard(p.lock);
    if (defaultPassword) {
        storeDefault(p, defaultPassword);
    } else {
        loadDefaultOnce(p);
    }
}

const char* getPassMinMax(int& min, int& max)
{
    Policy& p = policy();
    min = p.minSecond;
    max = p.max;
    const std::lock_guard<std::mutex> guard(p.lock);
    loadDefaultOnce(p);
    return p.defaultPassword;
}

char* checkPasswLen8(const char* src, char* dst, std::size_t dstSize)
{
    if (!dst || dstSize == 0) {
        return dst;
    }
    const std::size_t n = src ? strnlen(src, dstSize - 1) : 0;
    if (n) {
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
    return dst;
}

int setTestPassword(int mode)
{
    policy().mode = mode;
    return mode;
}

int testPassword(const char* pwd, int minLen)
{
    const int mode = policy().mode;
    if (mode == kPasswordTestNone) {
        return 0;
    }
    if (!pwd) {
        pwd = "";
    }
    return mode == kPasswordTestClasses ? testClasses(pwd) : testRepetition(pwd, minLen);
}
