// A scoped update bracket of a key container: changes made while it is open are saved once, when
// it is committed; a bracket left without commit is withdrawn and saves nothing.
#pragma once

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>

class TCBaseUserKeysContext;

/// Opens one update bracket on the container for its lifetime. commit() closes it as
/// endUpdate(false) does (the outermost close saves). Without a commit the destructor withdraws
/// this bracket only: no save, the container's other brackets and its modified state are kept, so
/// a change that is still pending is saved by the next update instead of being reported saved.
class PKIAPI_TEST_API TKvoUpdateBracket
{
public:
    /// in/out ctx: the container (outlives the bracket).
    explicit TKvoUpdateBracket(TCBaseUserKeysContext& ctx);
    TKvoUpdateBracket(const TKvoUpdateBracket&) = delete;
    TKvoUpdateBracket& operator=(const TKvoUpdateBracket&) = delete;
    ~TKvoUpdateBracket();

    /// Closes the bracket; the save's status (0 when an outer bracket is still open). Once only:
    /// a second call returns 0.
    KvoStatus commit();
    /// Withdraws the bracket without saving (what the destructor does when not committed).
    void cancel();

private:
    TCBaseUserKeysContext& ctx_;
    bool open_ = true;
};
