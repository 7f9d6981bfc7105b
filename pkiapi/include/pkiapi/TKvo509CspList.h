// The list of container contexts a client keeps, with a default entry.
#pragma once

#include <baselib/TCCollection.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkiapi/export.h>

/// Owning list of contexts (one per key-ID text) and a default entry. One thread at a time.
class PKIAPI_API TKvo509CspList : public TCCollection<TKvo509Csp>
{
public:
    TKvo509CspList();
    ~TKvo509CspList() override;

    /// The first context whose key-ID text is text; null when none.
    TKvo509Csp* byKeyIDStr(const char* text);
    /// The first context whose algorithm text is text; null when none.
    TKvo509Csp* byAlgID(const char* text);
    /// The listed entry with csp's key-ID text, else a new copy of csp appended; that entry.
    TKvo509Csp* addCsp(TKvo509Csp* csp);
    /// addCsp, and the result becomes the default entry.
    TKvo509Csp* setDefault(TKvo509Csp* csp);
    TKvo509Csp* getDefault() const { return default_; }
    /// Frees a listed context; when it was the default, the last remaining entry becomes it.
    void freeCsp(TKvo509Csp* csp);
    /// freeCsp of byKeyIDStr(text).
    void deleteCsp(const char* text);

private:
    TKvo509Csp* default_ = nullptr;
};
