// Journal lines (code, text) written while a recorder lives; the previous output comes back at its
// end. One recorder at a time.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <baselib/journal.h>

namespace testsupport {

class JournalRecorder
{
public:
    JournalRecorder() : previous_(csSetHLogOutFunc(&JournalRecorder::out)) { lines().clear(); }
    ~JournalRecorder() { csSetHLogOutFunc(previous_); }
    JournalRecorder(const JournalRecorder&) = delete;
    JournalRecorder& operator=(const JournalRecorder&) = delete;

    static std::vector<std::pair<std::uint32_t, std::string>>& lines()
    {
        static std::vector<std::pair<std::uint32_t, std::string>> l;
        return l;
    }
    /// True when a line with the code was written.
    bool has(std::uint32_t code) const { return find(code) != nullptr; }
    /// True when a line with the code holds the text.
    bool has(std::uint32_t code, const std::string& part) const
    {
        for (const auto& l : lines()) {
            if (l.first == code && l.second.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    /// The text of the first line with the code, or "".
    std::string text(std::uint32_t code) const
    {
        const std::string* t = find(code);
        return t != nullptr ? *t : std::string();
    }

private:
    static const std::string* find(std::uint32_t code)
    {
        for (const auto& l : lines()) {
            if (l.first == code) {
                return &l.second;
            }
        }
        return nullptr;
    }
    static std::int32_t out(std::int32_t code, const char* text)
    {
        lines().emplace_back(static_cast<std::uint32_t>(code), text != nullptr ? text : "");
        return 0;
    }
    THLogOutFunc previous_;
};

} // namespace testsupport
