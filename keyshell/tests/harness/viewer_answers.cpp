// Steps of a modal answerer for the viewer's own dialogs, and the viewer's windows on the screen.
#include "harness/viewer_answers.h"

#include "app/dialogs/TCProgressForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"

#include <components/edits/THistoryEdit.h>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFileDialog>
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

void typeFileName(QWidget* dialog, const QString& path)
{
    auto* fd = qobject_cast<QFileDialog*>(dialog);
    ASSERT_NE(nullptr, fd) << (dialog != nullptr ? dialog->metaObject()->className() : "no dialog");
    auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nullptr, name);
    // The name field lets go of the proposed file only while it has the keyboard: without it the
    // proposed file stays selected beside the typed one, and the selection is what the dialog
    // answers. The two views of the folder share one selection.
    if (auto* files = fd->findChild<QAbstractItemView*>(QStringLiteral("listView"))) {
        files->selectionModel()->clearSelection();
    }
    name->setText(path);
}

ModalAnswerer::Step chooseFile(const std::string& path)
{
    return [path](QWidget* d) {
        typeFileName(d, QString::fromStdString(path));
        if (auto* fd = qobject_cast<QFileDialog*>(d)) {
            static_cast<QDialog*>(fd)->accept();
        }
    };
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
