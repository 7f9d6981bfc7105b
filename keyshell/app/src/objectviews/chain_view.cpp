// The chain view functions of the main window's commands.
#include "app/objectviews/chain_view.h"

#include "app/dialogs/modal_results.h"
#include "app/objectviews/TChainViewForm.h"

#include <components/common/active_form.h>
#include <pkicore/objects/x509/TCXCertsChain.h>
#include <pkicore/objects/x509/TKvo509.h>

#include <memory>

// The form works on the caller's chain through a pointer, which holds because exec returns only
// once the window is closed. Any result but mrOk counts as refusal.
bool chainViewDlg(TCXCertsChain& chain, bool confirming)
{
    const auto form = std::make_unique<TChainViewForm>(&chain, activeOrMainForm());
    form->setConfirming(confirming);
    return form->exec() == mrOk;
}

bool approveRootInChainView(TKvo509& root)
{
    TCXCertsChain chain;
    chain.addCert(&root, true);
    return chainViewDlg(chain, true);
}
