// The find dialog "Найти значение": a search text with its history, whether to search from the
// start or from the current position, and in which direction; and the function that runs it.
#pragma once

#include <QtWidgets/QDialog>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

class TCFindForm : public QDialog
{
    Q_OBJECT

public:
    /// A child window of window (none: the screen's), centred on it when shown.
    explicit TCFindForm(QWidget* window = nullptr);
    ~TCFindForm() override;

    QString SearchText() const;
    void SetSearchText(const QString& text);
    /// "С начала" rather than "От текущей позиции".
    bool FromStart() const;
    void SetFromStart(bool on);
    /// "Вперед" rather than "Назад" (chosen only while searching from the current position).
    bool Forward() const;
    void SetForward(bool on);
    /// Keeps the search field's history under the current user's search key in the value name.
    void KeepHistory(const char* valueName);

    QComboBox* SearchEdit() const { return searchEdit_; }
    QGroupBox* DirectionGroup() const { return directionGroup_; }
    QPushButton* FindButton() const { return findButton_; }

    /// OK with an empty search text keeps the dialog open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    /// Room for a descendant's fields above the buttons.
    QVBoxLayout* fieldsLayout() const { return fields_; }

private:
    void updateDirection();

    QComboBox* searchEdit_;
    QRadioButton* fromStart_;
    QRadioButton* fromCurrent_;
    QGroupBox* directionGroup_;
    QRadioButton* forward_;
    QRadioButton* backward_;
    QPushButton* findButton_;
    QVBoxLayout* fields_;
};

/// Runs the find dialog over window: it starts with "С начала" when fromStart, else with "От
/// текущей позиции" and "Назад" when not forward; a history name keeps the field's history under
/// it (null: no history). On OK the three come back. True when cancelled.
bool getSearchText(QString& text, bool& fromStart, bool& forward, const char* historyName, QWidget* window);

/// Centres a dialog on its parent window, or on the screen when it has none or that is minimised.
void centreDialog(QWidget* dialog);
