// Abort and exit hooks, the fatal-error path and the single-instance check.
#include "baselib/process_hooks.h"

#include "baselib/TCHandledObject.h"
#include "baselib/path_texts.h"
#include "process_impl.h"
#include "system_text_impl.h"

#include <platform/process_info.h>

#include <atomic>
#include <string>

namespace {

std::atomic<TOnAbortFunc> g_abortHook{nullptr};
std::atomic<int> g_abortUser{0};
std::atomic<TOnExitFunc> g_exitHook{nullptr};
std::atomic<int> g_exitUser{0};
std::atomic<int> g_aborting{0};
std::atomic<void*> g_mainInstance{nullptr};
std::atomic<unsigned> g_appMessage{0};

// Built on first use, which C++ makes thread-safe; buildProcessObjects calls it for that effect
// alone.
TCMutex& instanceMutex()
{
    static TCMutex m;
    return m;
}

} // namespace

namespace kvo::process {

void buildProcessObjects()
{
    instanceMutex();
}

unsigned registerMessage(const char* name)
{
    // Equal names give equal numbers in every process, so the instance that receives a message
    // recognises it; numbers lie in the registered-message range 0xC000-0xFFFF.
    std::uint32_t h = 2166136261u;
    for (const char* p = name != nullptr ? name : ""; *p != '\0'; ++p) {
        // One FNV-1a step: mix in the byte, then multiply, with the product wrapping at 32 bits.
        // Changing it would change the numbers, and programs with the old and new calculation
        // would no longer understand each other.
        h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    }
    // The remainder is at most 0x3FFF, so the highest number is 0xFFFF. Different names can share
    // a number.
    return 0xC000u + h % 0x4000u;
}

bool receiveAppMessage(unsigned* msg, std::uint64_t* wp, std::int64_t* lp)
{
    // *msg is written only when a message was taken; on false it keeps its old value.
    std::uint32_t m = 0;
    if (!platform::receiveInstanceMessage(&m, wp, lp)) {
        return false;
    }
    *msg = m;
    return true;
}

} // namespace kvo::process

extern "C" {

void setOnAbort(TOnAbortFunc fn, int user)
{
    // The user value is stored before the hook, so a thread that sees the new hook also finds its
    // value in place.
    g_abortUser = user;
    g_abortHook = fn;
}

int doOnAnbort(AbortRecord* record)
{
    const TOnAbortFunc fn = g_abortHook.load();
    return fn != nullptr ? fn(g_abortUser.load(), record) : 0;
}

void setOnExit(TOnExitFunc fn, int user)
{
    g_exitUser = user;
    g_exitHook = fn;
}

void doOnExit(void)
{
    // The exchange takes the hook out before calling it, so it runs once per setOnExit even if
    // doOnExit is called again, from another thread or from the hook itself.
    if (const TOnExitFunc fn = g_exitHook.exchange(nullptr)) {
        fn(g_exitUser.load());
    }
}

int aborting(void)
{
    return g_aborting.load();
}

void setAbortring(int on)
{
    g_aborting = on;
}

void* getMainInstance(void)
{
    return g_mainInstance.load();
}

void setMainInstance(void* module)
{
    g_mainInstance = module;
}

void bxlAbort(void)
{
    kvo::platform::raiseAbortIfHandled();
    AbortRecord record{};
    // The box is shown by default; the abort hook can clear this field to suppress it.
    record.show = 1;
    // Raised before the hook runs, so that code called from it can ask aborting().
    setAbortring(1);
    doOnAnbort(&record);
    if (record.show != 0) {
        // The caption is the program file's name, as a message box would show it.
        const std::string program = kvo::platform::mainProgramPath();
        const auto slash = program.find_last_of("/\\:");
        const std::string caption = slash == std::string::npos ? program : program.substr(slash + 1);
        const std::string text = kvo::text::toOutputText(
            "Критическая ошибка! Работа программы будет завершено в аварийном режиме.");
        kvo::platform::writeMessageBox(caption.c_str(), text.c_str());
    }
    setAbortring(0);
    kvo::platform::terminateProcess(3);
}

// Returns true when another instance holds the claim, after sending it the message with wp and lp.
// The first instance gets false, and so does a caller whose check threw, so a failure does not
// keep the program from starting.
bool checkIsAppAlreadyRunning(const char* name, uintptr_t wp, intptr_t lp)
{
    try {
        std::string appName = name != nullptr ? name : getModuleFileName(nullptr).c_str();
        g_appMessage = kvo::process::registerMessage(appName.c_str());
        TCMutex& mutex = instanceMutex();
        mutex.setName(appName.c_str());
        mutex.create(false);
        // The claim and the message must use the same converted name, or the message would not
        // reach the holder of the claim.
        const std::string claim = kvo::text::toFileName(appName);
        if (kvo::platform::claimInstance(claim.c_str()) != 0) {
            return false;
        }
        kvo::platform::sendInstanceMessage(claim.c_str(), g_appMessage.load(), wp, lp);
        return true;
    } catch (...) {
        return false;
    }
}

// Gives 0 until checkIsAppAlreadyRunning has registered the name; registered numbers start at
// 0xC000.
unsigned getAppWMCommand(void)
{
    return g_appMessage.load();
}

} // extern "C"
