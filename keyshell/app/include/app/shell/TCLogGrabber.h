// Capture of the system journal for the length of one operation: while a grabber is the current
// one, every journal line of the libraries lands in its list (text, with the line's status code as
// the string's attached value) and still goes on to the output that was installed before.
#pragma once

#include <baselib/journal.h>

#include <cstdint>

class TCString;
class TCStringList;

class TCLogGrabber
{
public:
    /// An empty list, then start(true).
    TCLogGrabber();
    /// stop(true).
    ~TCLogGrabber();
    TCLogGrabber(const TCLogGrabber&) = delete;
    TCLogGrabber& operator=(const TCLogGrabber&) = delete;

    /// Empties the lines when asked, becomes the current grabber and installs logGrabberOut as the
    /// journal output, keeping the output it replaces.
    void start(bool clear);
    /// Empties the lines when asked, puts the kept output back (once: a grabber already stopped
    /// leaves the output alone) and, when it is the current grabber, leaves no current one.
    void stop(bool clear);

    int count() const;
    const TCString& text(int index) const;
    std::int32_t code(int index) const;
    const TCStringList& lines() const { return *lines_; }

private:
    friend std::int32_t logGrabberOut(std::int32_t code, const char* text);
    TCStringList* lines_;
    THLogOutFunc previous_ = nullptr;
    bool active_ = false;
};

/// The journal output of the grabbers: the line goes to the current grabber's list and then to the
/// output that grabber replaced (unless that is this function), whose answer it gives; 0 without a
/// current grabber.
std::int32_t logGrabberOut(std::int32_t code, const char* text);
