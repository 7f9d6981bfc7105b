// A scoped update bracket of a key container, one change kept whole or taken back whole.
#include <pkiapi/TKvoUpdateBracket.h>

#include <baselib/status_codes.h>
#include <pkiapi/TKvo509Csp.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>

// The undo is taken before the bracket opens: a change taken back leaves the bracket count as the
// caller had it.
TKvoUpdateBracket::TKvoUpdateBracket(TCBaseUserKeysContext& ctx)
    : ctx_(ctx), undo_(ctx), outer_(ctx.updateCount())
{
    ctx_.beginUpdate();
}

TKvoUpdateBracket::~TKvoUpdateBracket()
{
    try {
        cancel();
    } catch (...) {
        // Out of memory while the lists were rebuilt: the container keeps what it holds.
    }
}

KvoStatus TKvoUpdateBracket::commit()
{
    if (!open_) {
        return 0;
    }
    open_ = false;
    KvoStatus st = 0;
    // Brackets the change left open above this one are closed without a save: the count stays
    // above 0.
    while (ctx_.updateCount() > outer_ + 1) {
        ctx_.endUpdate(false);
    }
    if (ctx_.updateCount() == outer_ + 1) {
        st = ctx_.endUpdate(false);
    } else if (ctx_.updateCount() == 0) {
        // The change withdrew this bracket (and the caller's): the container is saved when nothing
        // holds the save back any more.
        st = ctx_.update();
    }
    if (bxl::isFailure(st)) {
        // The file holds the container as it was before: so does the container.
        takeBack();
        return st;
    }
    undo_.commit();
    return st;
}

void TKvoUpdateBracket::cancel()
{
    if (!open_) {
        return;
    }
    open_ = false;
    takeBack();
}

void TKvoUpdateBracket::takeBack()
{
    undo_.rollback();
    if (TKvo509Csp* csp = ctx_.getCSP(); csp != nullptr) {
        csp->reset();
    }
}
