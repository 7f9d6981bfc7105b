// The base of the single-value editors: a line edit (with an optional edit mask) written and read
// as text through ten virtual operations, so forms and the editors box hold any editor as a
// TCompoundEdit. Also the filled-field check of dialogs.
#pragma once

#include "components/common/component_types.h"

#include <baselib/TCString.h>

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>

class QKeyEvent;
class QToolButton;

class TCompoundEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TCompoundEdit(QWidget* owner = nullptr);

    // ---- the ten operations, in this order ----------------------------------------------------
    /// Narrows the text area for side controls: the descendant adjusts the rectangle (client
    /// coordinates) and answers true to have it applied. The base answers false.
    virtual bool UpdateEditRect(TRect& rect);
    /// Whether the widget is part of this editor (the base: the edit itself).
    virtual bool isFocusHandle(const QWidget* handle);
    /// Installs the handler of key presses (OnKeyDown).
    virtual void SetKeyEvent(TKeyEvent handler);
    /// Sets the value from system text: converts it and answers setUCTextValue.
    virtual bool setTextValue(const TCString& text);
    /// The value as system text: getUCTextValue converted.
    virtual TCString getTextValue();
    /// Sets the edit's text; true.
    virtual bool setUCTextValue(const QString& text);
    /// The edit's text without leading and trailing blanks (characters up to the space).
    virtual QString getUCTextValue();
    /// The editor's colour (EditorColor).
    virtual TColor getColor();
    virtual void setColor(TColor color);
    /// Enables or disables the editor.
    virtual void enable(bool on);

    /// Applies the descendant's text rectangle: the client rectangle, handed to UpdateEditRect; when
    /// that answers true, the text keeps within the rectangle's left and right edges.
    void SetEditRect();
    /// The form the editor sits on (its top-level window), whose font measures captions; null
    /// without one (then the next call looks again).
    QWidget* GetFCanvas();
    /// The edit mask ("mask;keep literals;blank", system text) and whether one is set.
    void SetEditMask(const TCString& mask);
    const TCString& EditMask() const { return editMask_; }
    bool isMasked() const;
    /// checkFilled of this editor with its text value.
    bool isFilled(bool showMessage, const char* fieldName);

    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    /// Places the editor's drop-down button (a child of the edit) against the right edge inside
    /// the frame, as high as the space within the frame (at least 1 pixel), its width kept. Kinds
    /// with such a button call it whenever the editor or the button changes size.
    void placeDropDownButton(QWidget* button);
    /// A new drop-down button of the editor, named "FButton", width wide and as high as the
    /// editor; it never takes the focus and shows the arrow cursor over the edit's text cursor.
    QToolButton* makeDropDownButton(int width);

private:
    QPointer<QWidget> form_;
    TColor color_ = clWindow;
    TCString editMask_;
};

/// The text trimmed as the system trims: every character up to the space goes at both ends.
QString trimBlanks(const QString& text);

/// The nearest tab page (a page of a QTabWidget) among the control's ancestors, starting with its
/// parent; null when there is none.
QWidget* GetParentTabSheet(const QWidget* control);

/// Whether a field counts as filled: a hidden (by its own flag) or disabled field always does, and
/// so does one whose text is not blank. Otherwise, when showMessage is set and the field sits on a
/// form, every tab page around it is brought forward (innermost first), the error "Поле "<name>"
/// необходимо заполнить!" (or "Данное поле необходимо заполнить!" without a name) is shown, and
/// the field takes the focus. Answers false then, with or without the message.
bool checkFilled(QWidget* control, const TCString& text, bool showMessage, const char* fieldName);
