// Steps of a modal answerer for the viewer's own dialogs, and the viewer's windows on the screen.
#include "harness/viewer_answers.h"

#include "app/dialogs/TCProgressForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"

#include <components/edits/THistoryEdit.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <gtest/gtest.h>

namespace kstest {

TCProgressForm* shownProgressWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TCProgressForm*>(w);
        if (form != nullptr && form->isVisible()) {
            return form;
        }
    }
    return nullptr;
}

void pressButton(QWidget* dialog, const QString& caption)
{
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (b->text() == caption && b->isVisible()) {
            b->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
}

ModalAnswerer::Step press(const QString& caption)
{
    return [=](QWidget* d) { pressButton(d, caption); };
}

ModalAnswerer::Step answerContainerDialog(const QString& path, const QString& password, bool nctx)
{
    return [=](QWidget* d) {
        auto* prompt = qobject_cast<TNctxLoadPaswordPrompt*>(d);
        ASSERT_NE(nullptr, prompt);
        prompt->Edit1->setEditText(path);
        prompt->pathExit();
        prompt->PasswordEdit->setText(password);
        if (nctx) {
            prompt->rbNctx->click();
        }
        ASSERT_TRUE(prompt->Button1->isEnabled());
        ModalAnswerer::later(prompt->Button1);
    };
}

} // namespace kstest
