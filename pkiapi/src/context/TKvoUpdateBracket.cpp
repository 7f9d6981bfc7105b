// A scoped update bracket of a key container.
#include "TKvoUpdateBracket.h"

#include <pkicore/keys/TCBaseUserKeysContext.h>

TKvoUpdateBracket::TKvoUpdateBracket(TCBaseUserKeysContext& ctx) : ctx_(ctx)
{
    ctx_.beginUpdate();
}

TKvoUpdateBracket::~TKvoUpdateBracket()
{
    cancel();
}

KvoStatus TKvoUpdateBracket::commit()
{
    if (!open_) {
        return 0;
    }
    open_ = false;
    return ctx_.endUpdate(false);
}

void TKvoUpdateBracket::cancel()
{
    if (!open_) {
        return;
    }
    open_ = false;
    if (ctx_.updateCount() > 1) {
        // An outer bracket stays open: closing ours does not save.
        ctx_.endUpdate(false);
        return;
    }
    // The outermost bracket: withdrawn without a save, but what was changed before stays marked
    // modified so that the next update writes it.
    const bool modified = ctx_.modified();
    ctx_.cancelUpdate();
    ctx_.setModified(modified);
}
