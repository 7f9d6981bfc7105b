// The style chooser "Выбор стиля": the named styles in a list; applying one stores it for the
// program. At most one chooser exists at a time.
#pragma once

#include <QtWidgets/QWidget>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class TSelectVSFForm : public QWidget
{
    Q_OBJECT
public:
    /// Listing every named style with the active one selected; showStyleChooser puts a new
    /// chooser into the top right corner of the screen.
    explicit TSelectVSFForm(QWidget* owner = nullptr);
    ~TSelectVSFForm() override;

    /// The one chooser, created on first use; null when none is open.
    static TSelectVSFForm* instance();

    QTreeWidget* ListView1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;

    /// The style active when the chooser opened, and the last one it applied.
    QString openedStyle() const { return opened_; }
    QString appliedStyle() const { return applied_; }

    void applySelected();
    void cancelStyle();
    /// Puts the window, frame included, into the top right corner of its screen's free area.
    void moveToTopRight();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void selectStyleRow(const QString& name);

    QString opened_;
    QString applied_;
};

/// Creates the chooser on first use and shows it (not modal).
void showStyleChooser();
