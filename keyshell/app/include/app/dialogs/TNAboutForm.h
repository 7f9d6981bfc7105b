// The About box: the program's title and vendor text, its version and the versions of the system's
// libraries it runs on, shown in a panel that a button opens and closes.
#pragma once

#include <baselib/TCString.h>

#include <QtWidgets/QDialog>

class QHBoxLayout;
class QLabel;
class QMovie;
class QPushButton;
class QTreeWidget;
class QWidget;
class TUrlLabel;

/// One row of a module table: the caption shown and the library's file name. A table ends with a
/// row whose caption is null.
struct TAboutModuleRow
{
    const char* caption;
    const char* fileName;
};

/// The viewer's module table: its five libraries, ended by the empty row.
const TAboutModuleRow* viewerModuleTable();

class TNAboutForm : public QDialog
{
    Q_OBJECT

public:
    /// The form over owner with the versions panel hidden; modules is kept (not copied) for
    /// fillVersions.
    TNAboutForm(QWidget* owner, const TAboutModuleRow* modules);

    /// Captions the form: "Информация", the product line, the title line and the vendor text.
    void setTexts(const TCString& product, const TCString& title, const TCString& vendor);
    /// Fills the version list: "Версия программы" with the version of programPath (shown in txt2 as
    /// well), then every module of the table whose file exists; nothing for an empty programPath.
    void fillVersions(const TCString& programPath);
    /// Shows the animated picture in place of img1 (the first of April).
    void setFoolsDay(bool on);
    /// The versions panel shown or hidden, the button's caption following it.
    void Button2Click();

    /// The version text of a library file: empty when the file does not exist, "Нет данных!" when
    /// it carries no version record, else major.minor.release.build.
    static TCString versionText(const TCString& path);
    /// Where a module of the table is looked for: beside the program (programFolder ends with its
    /// separator), else beside the system's libraries, where an installation or a build keeps them.
    static TCString modulePath(const TCString& programFolder, const char* fileName);

    QLabel* StaticText1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* txt1 = nullptr;
    QLabel* txt2 = nullptr;
    QLabel* img1 = nullptr;
    QLabel* JvGIFAnimator1 = nullptr;
    QWidget* Panel2 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QWidget* Panel3 = nullptr;
    TUrlLabel* webLabel = nullptr;
    TUrlLabel* mailLabel = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

private:
    // The form's builders, in the order the constructor calls them.
    QHBoxLayout* buildHead();
    QWidget* buildVersionsPanel();
    QWidget* buildLinksPanel();

    void addVersionRow(const char* caption, const TCString& version);

    const TAboutModuleRow* modules_;
    bool versionsShown_ = false;
};

/// Runs the About box modally over the active window (else the main form) with the module table,
/// the program's own version first; on the first of April its picture is animated.
void showAboutBox(const TCString& productText, const TCString& titleText, const TCString& vendorText,
                  const TAboutModuleRow* moduleTable);
