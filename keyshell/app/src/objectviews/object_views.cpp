// The object view and confirmation functions of the main window's commands.
#include "app/objectviews/object_views.h"

#include "app/objectviews/TCViewKvo509BaseForm.h"
#include "html_pages_impl.h"

#include <components/common/active_form.h>
#include <components/common/sys_text.h>
#include <components/registry/TCRevFormStorage.h>
#include <pkicore/objects/x509/TKvo509Base.h>

#include <memory>

// Shows an object in a modal viewer and returns the dialog's result. confirmObjectView composes
// the subject from the object's genitive caption and common name and picks the button kind, then
// objectViewDlg joins prefix and subject into the title, runs the form and stores its settings
// after it closes, whatever the answer.
int objectViewDlg(TKvo509Base* object, int kind, const char* subject, const char* prefix)
{
    TCString caption;
    caption.printf("%s %s", prefix != nullptr ? prefix : "", subject != nullptr ? subject : "");
    const QString title = toQString(caption);

    const auto form = std::make_unique<TCViewKvo509BaseForm>(activeOrMainForm());
    form->setViewObject(object);
    form->formStorage()->restore();
    form->showQuestionLabel(title, kind != vbkClose);
    form->setWindowTitle(htmlpages::windowCaption(title));
    form->setViewButtons(kind);
    const int result = form->exec();
    form->formStorage()->store();
    return result;
}

int confirmObjectView(TKvo509Base* object, bool confirm, const char* actionText)
{
    TCString subject;
    if (object != nullptr) {
        const char* genitive = object->gi_caption();
        subject = genitive != nullptr ? genitive : "";
        const TCString cn = object->commonName();
        if (!cn.isEmpty()) {
            // A caption G with a common name N gives G, владелец - "N"; an empty common name adds
            // nothing.
            subject.cat_printf(", владелец - \"%s\"", cn.c_str());
        }
    }
    return objectViewDlg(object, confirm ? vbkConfirm : vbkClose, subject.c_str(), actionText);
}
