// The borderless progress window of device operations and transfers: an animated picture, a
// word-wrapped text (with a first-in, first-out store of earlier texts), an optional progress bar
// and an optional Cancel button.
#pragma once

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <functional>

class QLabel;
class QMovie;
class QProgressBar;
class QPushButton;
class QFrame;

/// setProgress flags.
enum : unsigned {
    kProgressText = 0x01,
    kProgressPosition = 0x02,
    kProgressMaximum = 0x04,
    kProgressSaveText = 0x10,
    kProgressRestoreText = 0x20,
    kProgressHideBar = 0x40,
};

class TCProgressForm : public QWidget
{
    Q_OBJECT
public:
    /// Hidden; hides when it loses activation; no saved texts.
    explicit TCProgressForm(QWidget* owner);
    ~TCProgressForm() override;

    /// Flags 0 hide the window; otherwise it is shown, and by the flags: 0x10 saves the current
    /// text, 0x01 sets text (else 0x20 restores the oldest saved text), 0x40 hides the bar, else
    /// 0x04 sets the bar's maximum and 0x02 its position (the bar shown). True.
    virtual bool setProgress(const QString& text, int position, unsigned flags, int maximum);
    /// Makes the label and the panel high enough for text at the label's width.
    virtual void fitTextHeight(const QString& text);
    /// Shows the window (starting the animation) when hidden and sets the text. Whenever the text
    /// is set, the window's caption becomes its first line without the dots at its end.
    void showProgressText(const QString& text);
    /// With a handler the Cancel button ("Отменить", also Escape) shows and runs it when pressed;
    /// an empty handler hides the button (as at creation).
    void setCancelHandler(std::function<void()> handler);

    bool hideOnDeactivate() const { return hideOnDeactivate_; }
    void setHideOnDeactivate(bool on) { hideOnDeactivate_ = on; }
    int activity() const { return activity_; }
    void setActivity(int count) { activity_ = count; }
    const QStringList& savedTexts() const { return saved_; }

    QFrame* Panel1;
    QLabel* CAnimText;
    QLabel* JvGIFAnimator1;
    QProgressBar* ProgressBar1;
    QPushButton* btnCancel;
    QMovie* movie() const { return movie_; }

    void FormActivate();
    void FormDeactivate();
    void FormShow();
    void FormHide();
    void CAnimTextChange();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setLabelText(const QString& text);
    void fitWindow();

    QMovie* movie_;
    std::function<void()> cancel_;
    QStringList saved_;
    bool hideOnDeactivate_ = true;
    int activity_ = 0;
};
