// A scoped update bracket of a key container, one change kept whole or taken back whole: what is
// changed while it is open is saved once, when it is committed; a bracket left without commit, or
// whose save fails, puts the container back as it was when the bracket opened.
#pragma once

#include <cstdint>

#include <pkiapi/export.h>
#include <pkiapi/kvo_status.h>
#include <pkicore/keys/TCContainerUndo.h>

class TCBaseUserKeysContext;

/// Opens one update bracket on the container for its lifetime, over the container's state taken
/// at that moment. commit() closes it as endUpdate(false) does: the outermost close saves, and a
/// save that fails takes the change back. Without a commit the destructor takes back what was
/// changed inside the bracket (items, keys, parameters, password) and closes it, saving nothing:
/// the container then holds what its file holds, or, when something was changed before the
/// bracket opened, that change still pending and marked modified, to be saved by the next update.
/// Brackets nest as the container's changes do; close them in reverse order. The held signing key
/// of the context bound to the container is dropped with a change taken back (it may be a key the
/// change put into force). What the change journals as done (journalChange) goes out with the
/// outermost save, never with a change taken back.
class PKIAPI_API TKvoUpdateBracket
{
public:
    /// in/out ctx: the container (outlives the bracket).
    explicit TKvoUpdateBracket(TCBaseUserKeysContext& ctx);
    TKvoUpdateBracket(const TKvoUpdateBracket&) = delete;
    TKvoUpdateBracket& operator=(const TKvoUpdateBracket&) = delete;
    ~TKvoUpdateBracket();

    /// Closes the bracket and keeps the change; the save's status (0 when an outer bracket is
    /// still open). When the save fails the change is taken back as by cancel(). Also closes
    /// brackets the change left open above this one. Once only: a second call returns 0.
    KvoStatus commit();
    /// Takes back what was changed since the bracket opened and closes it without saving (what
    /// the destructor does when not committed). Once only, as commit.
    void cancel();

private:
    // The container as it was when the bracket opened, and no held signing key.
    void takeBack();

    TCBaseUserKeysContext& ctx_;
    TCContainerUndo undo_;
    std::int32_t outer_;
    bool open_ = true;
};
