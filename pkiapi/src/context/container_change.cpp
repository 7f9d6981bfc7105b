// One change of a context's container made by a client function.
#include "container_change_impl.h"

namespace kvo::pkiapi {

KvoStatus closeChange(TCBaseUserKeysContext& ctx, std::int32_t outer)
{
    // Brackets the change left open above its own close without a save: the count stays above 0.
    while (ctx.updateCount() > outer + 1) {
        ctx.endUpdate(false);
    }
    if (ctx.updateCount() == outer + 1) {
        return ctx.endUpdate(false);
    }
    // The change withdrew its bracket (and the caller's): the container is saved when nothing
    // holds the save back any more.
    return ctx.updateCount() == 0 ? ctx.update() : 0;
}

} // namespace kvo::pkiapi
