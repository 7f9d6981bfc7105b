// The journal and the log: one call that every library reports through, the client-set outputs
// behind it, and the message hook for user-visible errors.
#include "baselib/journal.h"

#include "baselib/TCString.h"
#include "journal_impl.h"
#include "system_text_impl.h"

#include <platform/process_info.h>

#include <cstdio>
#include <cstring>

namespace kvo::journal {

using text::toOutputText;
using text::vformat;

// Never destroyed: exit hooks and other libraries' clean-up may still journal while the process
// ends; the debug-log file is closed by the library's clean-up.
LogState& state()
{
    static LogState* s = new LogState;
    return *s;
}

std::string defaultDescriptorsFile()
{
    std::string path = platform::mainProgramPath();
    const auto slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + "dbgDescriptors.ini";
}

void lowerCount(std::atomic<int>& counter)
{
    int v = counter.load();
    while (v > 0 && !counter.compare_exchange_weak(v, v - 1)) {
    }
}

} // namespace kvo::journal

using namespace kvo::journal;

namespace {

// Set while this thread is inside the journal output, so that an output which journals itself
// records its entry without calling itself again.
thread_local int t_inJournalOutput = 0;

// Logs a finished text: it is passed on as text, never read as a format again.
void logText(int code, const std::string& text)
{
    LogState& s = state();
    csOutDbgText(static_cast<int>(BXL_DBG_ECHO_LOG), "%s", text.c_str());
    const TLogOutFunc out = s.logOut.load();
    if (out != nullptr && s.logLockCount.load() == 0) {
        out(code, text.c_str());
    }
}

void journalText(int code, const std::string& text)
{
    LogState& s = state();
    TCCSLocker lock(s.journalLock);
    s.lastText = text;
    logText(code, text);
    const THLogOutFunc out = s.hlogOut.load();
    if (out == nullptr || s.hlogLockCount.load() >= 1 || t_inJournalOutput > 0) {
        return;
    }
    if (const TLogNotifyFunc notify = s.notify.load()) {
        notify(s.notifyUser.load(), code, text.c_str());
    }
    ++t_inJournalOutput;
    const int32_t n = out(code, text.c_str());
    --t_inJournalOutput;
    if (n != 0) {
        csLogFmtText(n, "Ошибка № %d записи в журнал!", n);
    }
}

// A shown text in the journal's one line: each line break between two parts becomes the separator
// the system's texts put between a caption and its status text, ". " after a part that ends without
// a mark of its own, a space after one that does ("Смена ключа\nОшибка!" reads "Смена ключа.
// Ошибка!"). Breaks at either end go.
std::string oneLine(const std::string& text)
{
    std::string flat;
    flat.reserve(text.size() + 8);
    bool broken = false;
    for (const char c : text) {
        if (c == '\n') {
            broken = !flat.empty();
            continue;
        }
        if (broken) {
            if (c == ' ') {
                continue;
            }
            broken = false;
            while (!flat.empty() && flat.back() == ' ') {
                flat.pop_back();
            }
            if (!flat.empty() && std::strchr(".!?:;", flat.back()) == nullptr) {
                flat += '.';
            }
            flat += ' ';
        }
        flat += c;
    }
    return flat;
}

void vjournal(int code, const char* fmt, va_list args)
{
    try {
        journalText(code, vformat(fmt, args));
    } catch (...) {
        // Out of memory: the entry is lost, the caller goes on.
    }
}

} // namespace

extern "C" {

void csHLogFmtText(int code, const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    vjournal(code, fmt, args);
    va_end(args);
}

void BX_HLogFmtText(int code, const char* fmt, ...) __attribute__((alias("csHLogFmtText")));

void csLogFmtText(int code, const char* fmt, ...)
{
    try {
        va_list args;
        va_start(args, fmt);
        const std::string text = vformat(fmt, args);
        va_end(args);
        logText(code, text);
    } catch (...) {
    }
}

THLogOutFunc csSetHLogOutFunc(THLogOutFunc fn)
{
    return state().hlogOut.exchange(fn);
}

THLogOutFunc csSetBX_HLogOutFunc(THLogOutFunc fn) __attribute__((alias("csSetHLogOutFunc")));

THLogOutFunc csGetHLogOutFunc(void)
{
    return state().hlogOut.load();
}

void BX_SetOnLogNotfy(TLogNotifyFunc fn, int user)
{
    state().notifyUser = user;
    state().notify = fn;
}

void BX_CallOnLogNotfy(int code, const char* text)
{
    if (const TLogNotifyFunc fn = state().notify.load()) {
        fn(state().notifyUser.load(), code, text);
    }
}

void csSetLogOutFunc(TLogOutFunc fn)
{
    state().logOut = fn;
}

TLogOutFunc csGetLogOutFunc(void)
{
    return state().logOut.load();
}

void csLockHLoggin(void)
{
    ++state().hlogLockCount;
}

void csUnlockHLoggin(void)
{
    lowerCount(state().hlogLockCount);
}

void csLockLoggin(void)
{
    ++state().logLockCount;
    ++state().hlogLockCount;
}

void csUnlockLoggin(void)
{
    lowerCount(state().logLockCount);
    lowerCount(state().hlogLockCount);
}

void csSetMTLogMode(void) {}

// A copy per thread: the shared text changes with the next entry of any thread.
const char* BRTL_lastMesage(void)
{
    thread_local std::string copy;
    try {
        TCCSLocker lock(state().journalLock);
        copy = state().lastText;
    } catch (...) {
        copy.clear();
    }
    return copy.c_str();
}

void bxlSetShowMessageFunc(TShowMessageFunc fn, void* owner)
{
    state().showMessage = fn;
    state().owner = owner;
}

TShowMessageFunc bxlGetShowMessageFunc(void)
{
    return state().showMessage.load();
}

void bxlShowErrorMessage(int, int code, bool forceLog, const char* fmt, ...)
{
    try {
        va_list args;
        va_start(args, fmt);
        std::string text = vformat(fmt, args);
        va_end(args);
        LogState& s = state();
        const TShowMessageFunc show = s.showMessage.load();
        if (show != nullptr && s.errorsDisabled.load() == 0) {
            show(text.c_str(), code < 0 ? 1 : 0, 0);
        }
        if (code != 0 || forceLog) {
            journalText(code, oneLine(text));
        }
    } catch (...) {
    }
}

void bxlDisableErrors(void)
{
    ++state().errorsDisabled;
}

void bxlEnableErrors(void)
{
    lowerCount(state().errorsDisabled);
}

int32_t defShowMessageFunc(const char* text, int32_t isError, int32_t)
{
    try {
        const std::string caption = toOutputText(isError != 0 ? "Ошибка!" : "Внимание!");
        kvo::platform::writeMessageBox(caption.c_str(), toOutputText(text != nullptr ? text : "").c_str());
    } catch (...) {
    }
    return 1;
}

} // extern "C"
