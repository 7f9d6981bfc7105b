// Text helpers of the descriptor units: splitting at a set of characters and HTML escaping.
#include "edits_impl.h"

#include <cstring>

namespace kvo::edits {

// Both helpers walk a text once, keep a pointer to the start of the current run and copy that run
// out at each stop character, the terminating zero closing the last one.
void splitAny(const char* text, const char* set, TCStringList& out)
{
    if (text == nullptr) {
        text = "";
    }
    const char* start = text;
    for (const char* p = text;; ++p) {
        // Adjacent separators give an empty piece: "a,,b" split at "," yields "a", "" and "b".
        if (*p == '\0' || std::strchr(set, *p) != nullptr) {
            TCString piece;
            piece.setString(start, static_cast<unsigned>(p - start));
            out.add(piece);
            if (*p == '\0') {
                return;
            }
            start = p + 1;
        }
    }
}

void appendHtml(TCString& out, const char* text)
{
    if (text == nullptr) {
        return;
    }
    const char* run = text;
    for (const char* p = text;; ++p) {
        const char* entity = nullptr;
        switch (*p) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            break;
        }
        // Plain characters only lengthen the run; R&D goes out as R, then the entity, then D.
        if (entity == nullptr && *p != '\0') {
            continue;
        }
        TCString piece;
        piece.setString(run, static_cast<unsigned>(p - run));
        out += piece;
        if (*p == '\0') {
            return;
        }
        out += entity;
        run = p + 1;
    }
}

} // namespace kvo::edits
