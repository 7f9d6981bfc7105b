// The viewer's main form, tracked by a guarded pointer so that a closed form is never handed out.
#include "app/viewer_main_form.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace {

QPointer<QWidget>& mainFormRef()
{
    static QPointer<QWidget> form;
    return form;
}

} // namespace

QWidget* viewerMainForm()
{
    return mainFormRef().data();
}

void setViewerMainForm(QWidget* form)
{
    mainFormRef() = form;
}

QWidget* activeOrMainForm()
{
    if (QWidget* active = QApplication::activeWindow()) {
        return active;
    }
    return viewerMainForm();
}
