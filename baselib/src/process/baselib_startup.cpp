// Start-up and clean-up of the service library, run by the loader: the library's message
// range and facilities, the debug-mask descriptions, the exit hook, and closing the debug log.
#include "baselib/journal.h"
#include "baselib/process_hooks.h"

#include "journal_impl.h"
#include "messages_impl.h"
#include "process_impl.h"

#include <cstdlib>

namespace {

void runExitHook()
{
    doOnExit();
}

// Built before the entry point: the logging state and the single-instance mutex object; the exit
// hook is arranged first of all.
__attribute__((constructor(101))) void prepareProcessObjects()
{
    std::atexit(runExitHook);
    kvo::journal::state();
    kvo::process::buildProcessObjects();
}

__attribute__((constructor(102))) void processAttach()
{
    bxlRegisterLibraryMessages();
    loadDbgDescriptors(nullptr);
}

__attribute__((destructor)) void processDetach()
{
    csCloseDefDebug();
}

} // namespace
