// Kernel objects of the system over the platform's mutexes, events and semaphores.
#include "baselib/TCHandledObject.h"

#include "baselib/journal.h"

#include <platform/kernel_objects.h>

#include <string>

namespace kp = kvo::platform;

// Gives mutexes, events and semaphores one common base that owns a single kernel handle and closes
// it on destruction. The derived create and open calls fill the handle under the stored name, and
// return 0 without change when one is already held. Until then waits, releases and signals simply
// report false. Failures of the platform calls go to the journal through the display methods here.
TCHandledObject::TCHandledObject() = default;

TCHandledObject::TCHandledObject(const char* name)
{
    if (name != nullptr) {
        name_ = name;
    }
}

TCHandledObject::~TCHandledObject()
{
    if (handle_ != nullptr) {
        kp::closeHandle(handle_);
    }
}

bool TCHandledObject::get(int timeoutMs)
{
    if (handle_ == nullptr) {
        return false;
    }
    const std::uint32_t r = kp::waitForOne(handle_, timeoutMs);
    // An abandoned wait counts as success: the former owner of a mutex ended without releasing it,
    // and the caller owns it now.
    return r == kp::kWaitObject0 || r == kp::kWaitAbandoned0;
}

bool TCHandledObject::setName(const char* name)
{
    // The name can be given once, and only before there is a handle, because create and open read
    // it just when they make the handle.
    if (!name_.empty() || handle_ != nullptr) {
        return false;
    }
    name_ = name != nullptr ? name : "";
    return true;
}

bool TCHandledObject::waitFor(int timeoutMs)
{
    // The qualified call uses the base wait even when a derived class has its own get.
    return TCHandledObject::get(timeoutMs);
}

void TCHandledObject::displayError(const char* text, int level)
{
    csDisplayDebugText(text, level);
}

void TCHandledObject::displayObjectError(const char* objectName, int errorCode)
{
    char buf[2048];
    // A code of 0 stands for the last platform error, so callers without a code of their own can
    // pass 0.
    kp::errorText(errorCode != 0 ? errorCode : kp::lastError(), buf, sizeof buf);
    std::string text(buf);
    if (objectName != nullptr && *objectName != '\0') {
        text += " Объект-";
        text += objectName;
    }
    // System texts may hold line breaks; turning them into spaces keeps the message on one journal
    // line.
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    displayError(text.c_str(), 3);
}

void TCHandledObject::showLastError()
{
    if (display_ != 0) {
        displayObjectError(name_.c_str(), kp::lastError());
    }
}

namespace {

// Turns an empty name into null, so that the create calls see either a real name or no name at
// all.
const char* nameOrNull(const std::string& name)
{
    return name.empty() ? nullptr : name.c_str();
}

} // namespace

int TCMutex::create(bool owned)
{
    if (handle_ != nullptr) {
        return 0;
    }
    handle_ = kp::createMutex(nameOrNull(name_), owned);
    if (handle_ == nullptr) {
        showLastError();
        return -1;
    }
    return 0;
}

int TCMutex::open()
{
    if (handle_ != nullptr) {
        return 0;
    }
    if (name_.empty()) {
        return -1;
    }
    // A failed open is not shown here, unlike for events and semaphores; the caller learns of it
    // only from the -1.
    handle_ = kp::openMutex(name_.c_str());
    return handle_ != nullptr ? 0 : -1;
}

bool TCMutex::release()
{
    if (handle_ == nullptr) {
        return false;
    }
    if (!kp::releaseMutex(handle_)) {
        // The code is saved first, since the journal call below may itself change the last error.
        const int err = kp::lastError();
        csDisplayFmtDebugText(1, "НЕ освободили флаг %s", name_.c_str());
        displayObjectError(nullptr, err);
        return false;
    }
    return true;
}

TCAMutex::TCAMutex(bool owned)
{
    // The result is dropped: after a failed create the handle stays null, and get and release then
    // return false.
    create(owned);
}

TCAMutex::TCAMutex(const char* name, bool owned) : TCMutex(name)
{
    create(owned);
}

int TCEvent::create(bool manualReset)
{
    if (handle_ != nullptr) {
        return 0;
    }
    // The event starts unsignalled, so waiters block until the first signal.
    handle_ = kp::createEvent(nameOrNull(name_), manualReset, false);
    if (handle_ == nullptr) {
        showLastError();
        return -1;
    }
    return 0;
}

int TCEvent::open()
{
    if (handle_ != nullptr) {
        return 0;
    }
    if (name_.empty()) {
        return -1;
    }
    handle_ = kp::openEvent(name_.c_str());
    if (handle_ == nullptr) {
        showLastError();
        return -1;
    }
    return 0;
}

bool TCEvent::signal()
{
    if (handle_ == nullptr) {
        return false;
    }
    if (!kp::setEvent(handle_)) {
        csDisplayFmtDebugText(1, "НЕ установили флаг события %s", name_.c_str());
        return false;
    }
    return true;
}

bool TCEvent::reset()
{
    if (handle_ == nullptr) {
        return false;
    }
    if (!kp::resetEvent(handle_)) {
        csDisplayFmtDebugText(1, "НЕ сбросили флаг события %s", name_.c_str());
        return false;
    }
    return true;
}

bool TCEvent::pulse()
{
    return handle_ != nullptr && kp::pulseEvent(handle_);
}

bool TCEvent::checkState()
{
    // Waits up to 2 ms rather than just looking. On an event without manual reset a successful
    // check also uses up the signal.
    return get(2);
}

TCAEvent::TCAEvent(bool manualReset)
{
    create(manualReset);
}

TCAEvent::TCAEvent(const char* name, bool manualReset) : TCEvent(name)
{
    create(manualReset);
}

// Only stores the limit; create or open must follow before use. The named constructor instead
// creates at once with a count of 0, so a new semaphore blocks get until a release.
TCSemaphore::TCSemaphore(int maxCount) : max_(maxCount) {}

TCSemaphore::TCSemaphore(const char* name, int maxCount) : TCHandledObject(name), max_(maxCount)
{
    create(0);
}

int TCSemaphore::create(int initialCount)
{
    if (handle_ != nullptr) {
        return 0;
    }
    handle_ = kp::createSemaphore(nameOrNull(name_), initialCount, max_);
    if (handle_ == nullptr) {
        showLastError();
        return -1;
    }
    return 0;
}

int TCSemaphore::open()
{
    if (handle_ != nullptr) {
        return 0;
    }
    if (name_.empty()) {
        return -1;
    }
    handle_ = kp::openSemaphore(name_.c_str());
    if (handle_ == nullptr) {
        showLastError();
        return -1;
    }
    return 0;
}

bool TCSemaphore::get(int timeoutMs)
{
    return TCHandledObject::get(timeoutMs);
}

bool TCSemaphore::release(int n)
{
    return handle_ != nullptr && kp::releaseSemaphore(handle_, n, nullptr);
}

TCMReleaser::~TCMReleaser()
{
    if (mutex_ != nullptr) {
        mutex_->release();
    }
}
