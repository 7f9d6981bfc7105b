// What the OID dictionary's dialogs share.
#include "oid_forms_impl.h"

#include <components/edits/TCOIDEdit.h>

namespace oidforms {

void setOidHistory(TCOIDEdit* edit)
{
    edit->setMaxHCount(kHistoryItems);
    edit->setRegParams(TCString(kHistoryKey), TCString("oidedt1"), true);
}

} // namespace oidforms
