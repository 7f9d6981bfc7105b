// The viewer's message box: a picture by the message kind, the text word-wrapped in a box at least
// three times as wide as high, and buttons from the twelve-row button table. Every message of the
// libraries comes through it once the viewer's message hook is installed.
#pragma once

#include "app/dialogs/modal_results.h"

#include <QtWidgets/QDialog>

#include <array>
#include <cstdint>

class QLabel;
class QPushButton;

/// Message kinds.
enum TMsgViewKind : int {
    mvkWarning = 0,
    mvkError = 1,
    mvkInformation = 2,
    mvkConfirmation = 3,
};

/// Rows of the button table, in table order; a button set holds bit (1 << row).
enum TMsgViewButton : int {
    mvbYes,
    mvbNo,
    mvbOK,
    mvbCancel,
    mvbAbort,
    mvbRetry,
    mvbIgnore,
    mvbAll,
    mvbNoToAll,
    mvbYesToAll,
    mvbHelp,
    mvbClose,
    mvbCount
};
using TMsgViewButtons = unsigned;
constexpr TMsgViewButtons mvButton(TMsgViewButton b)
{
    return 1u << b;
}

class TMessageViewForm : public QDialog
{
    Q_OBJECT
public:
    /// Caption "Внимание!" until set; no text, no buttons.
    explicit TMessageViewForm(QWidget* owner);

    /// Shows the kind's picture (the others stay hidden).
    void setKind(int kind);
    /// The text, always as plain text.
    void setText(const QString& text);
    /// Makes the set's buttons in table order, left to right, and widens the box to hold them.
    void setButtons(TMsgViewButtons buttons);
    /// Sizes the box to the text: at least three times as wide as high, never wider than the
    /// screen.
    void fitText();

    QPushButton* button(TMsgViewButton row) const { return buttons_[row]; }
    QLabel* textLabel() const { return txt1; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

public slots:
    /// Closing without a button answers mrCancel.
    void reject() override;

private:
    void placeChildren();

    QWidget* pnl1;
    QWidget* pnl2;
    QWidget* pnl3;
    std::array<QLabel*, 4> img{};
    QLabel* txt1;
    std::array<QPushButton*, mvbCount> buttons_{};
    QPushButton* cancel_ = nullptr;
};

/// Shows the text in a message box of the kind and button set with the caption; the modal result.
int messageViewDlg(const QString& text, int kind, TMsgViewButtons buttons, const QString& caption);
/// messageViewDlg with the kind's caption ("Предупреждение", "Ошибка", "Информация",
/// "Подтверждение"; empty for other kinds).
int showMessageView(const QString& text, int kind, TMsgViewButtons buttons);
/// A message box in the Win32 call shape: text and caption are system texts; the icon nibble of
/// flags (0x20 question, 0x30 warning, 0x40 information, else error) gives the kind, the button
/// nibble (0 to 6) the set. Answers the Win32 button ID (IDOK 1 ... IDCLOSE 8); owner is not used.
int msgBoxView(QWidget* owner, const char* text, const char* caption, unsigned flags);
/// The service library's message callback: an error ("Ошибка!", flags 0x10) or a warning
/// ("Внимание!", flags 0x30) box; the Win32 button ID.
std::int32_t baseMessageHook(const char* text, std::int32_t isError, std::int32_t help);
/// Hands baseMessageHook to the service library.
void installMessageHook();
