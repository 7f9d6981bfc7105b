// The journal grabber. Grabbers live on the GUI thread only, so the current one needs no lock.
#include "app/shell/TCLogGrabber.h"

#include <baselib/TCString.h>
#include <baselib/TCStringList.h>

#include <cstdint>

namespace {

TCLogGrabber* current = nullptr;

} // namespace

TCLogGrabber::TCLogGrabber() : lines_(new TCStringList)
{
    start(true);
}

TCLogGrabber::~TCLogGrabber()
{
    stop(true);
    delete lines_;
}

void TCLogGrabber::start(bool clear)
{
    if (clear) {
        lines_->freeAll();
    }
    current = this;
    const THLogOutFunc replaced = csSetHLogOutFunc(&logGrabberOut);
    if (!active_) {
        previous_ = replaced;
    }
    active_ = true;
}

void TCLogGrabber::stop(bool clear)
{
    if (clear) {
        lines_->freeAll();
    }
    // Only a running grabber puts its output back: a later stop (the destructor's) must not undo
    // what was installed after the first.
    if (active_) {
        csSetHLogOutFunc(previous_);
        active_ = false;
    }
    if (current == this) {
        current = nullptr;
    }
}

int TCLogGrabber::count() const
{
    return lines_->count();
}

const TCString& TCLogGrabber::text(int index) const
{
    return *lines_->at(index);
}

std::int32_t TCLogGrabber::code(int index) const
{
    return static_cast<std::int32_t>(reinterpret_cast<std::intptr_t>(lines_->at(index)->objectPtr()));
}

std::int32_t logGrabberOut(std::int32_t code, const char* text)
{
    if (current == nullptr) {
        return 0;
    }
    TCString* line = current->lines_->add(text != nullptr ? text : "");
    line->assignObject(reinterpret_cast<void*>(static_cast<std::intptr_t>(code)));
    const THLogOutFunc next = current->previous_;
    if (next != nullptr && next != &logGrabberOut) {
        return next(code, text);
    }
    return 0;
}
