// The operation-result view: the journal lines a command produced, coloured by severity, with a
// picture chosen by the kind and the lines, and an optional yes/no question below them.
#pragma once

#include <baselib/TCString.h>

#include <QtWidgets/QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class QTextEdit;
class QWidget;
class TCLogGrabber;

/// Kind bits of the result view.
inline constexpr std::uint32_t lgvQuestionPicture = 0x02;
inline constexpr std::uint32_t lgvErrorPicture = 0x04;
inline constexpr std::uint32_t lgvYesNo = 0x08;

/// Modal results of the view: "Да", and "Нет", "Ok" or closing.
inline constexpr int lgvResultYes = 6;
inline constexpr int lgvResultNo = 2;

class TLogGrabViewForm : public QDialog
{
    Q_OBJECT

public:
    /// The empty form ("Результат операции", both buttons, no picture) over owner.
    explicit TLogGrabViewForm(QWidget* owner);

    /// Appends one journal line: maroon for a failure status (0xC0000000 and above), navy for a
    /// line beginning with "Сервер", black otherwise. True for a failure line.
    bool addLine(const TCString& text, std::uint32_t code);
    /// Shows the lines of the grabber, the picture of the kind (and the lines), the buttons of the
    /// kind, the caption and the question when given (null or empty: kept, hidden), and sizes the
    /// window to the text.
    void setup(const TCLogGrabber& grabber, std::uint32_t kindBits, const char* caption,
               const char* question);
    /// Widens the window until the text, wrapped, is lower than a third of its width (never wider
    /// than the screen), then sets the height that shows it whole.
    void fitToText();

    /// Which picture shows: 1 question, 2 information, 3 error; 0 before setup.
    int pictureShown() const { return picture_; }
    /// The plain text of the lines, each followed by a line feed.
    const QString& plainText() const { return plain_; }

    /// Closing the window answers "Нет".
    void reject() override;

    QWidget* pnl1 = nullptr;
    QPushButton* btn1 = nullptr;
    QPushButton* btn2 = nullptr;
    QWidget* pnl2 = nullptr;
    QLabel* img1 = nullptr;
    QLabel* img2 = nullptr;
    QLabel* img3 = nullptr;
    QWidget* pnl3 = nullptr;
    QWidget* Panel1 = nullptr;
    QTextEdit* re1 = nullptr;
    QWidget* pnl4 = nullptr;
    QLabel* lbl2 = nullptr;

private:
    // The form's builders, in the order the constructor calls them.
    QWidget* buildPicturesPanel();
    QWidget* buildTextPanel();
    QWidget* buildButtonsPanel();

    QString plain_;
    int picture_ = 0;
};

/// Shows the grabber's lines in the result view, run modally over the active window (else the main
/// form); its modal result: 6 for "Да", 2 for "Нет", "Ok" or closing.
int logGrabViewDlg(const TCLogGrabber& grabber, std::uint32_t kindBits, const char* caption,
                   const char* question);
