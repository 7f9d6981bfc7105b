// The About box and its version list.
#include "app/dialogs/TNAboutForm.h"

#include <components/common/TUrlLabel.h>
#include <components/common/active_form.h>
#include <components/common/sys_text.h>

#include <baselib/TModuleVersionInfo.h>
#include <baselib/file_ops.h>
#include <baselib/journal.h>

#include <platform/module_loader.h>
#include <platform/process_info.h>

#include <QtCore/QDate>
#include <QtGui/QTransform>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The libraries are shipped under their Linux names (the same name with a trailing blank would
// name no file).
const TAboutModuleRow kViewerModules[] = {
    {"Библиотека критоядра", "libpkicore.so"},
    {"Библиотека функций регистрации", "libpkiapi.so"},
    {"Библиотека интерфейса к криптопровайдеру", "libalgbridge.so"},
    {"Библиотека Зорван+", "libalgprov.so"},
    {"Библиотека служебных функций", "libbaselib.so"},
    {nullptr, nullptr},
};

// The texts carry no scheme; buildLinksPanel gives each label its prefix separately.
const char* const kVendorWeb = "www.example.org";
const char* const kVendorMail = "sales@example.org";

// The folder (with its separator) of a path given as UTF-8; empty when it has none.
TCString folderOf(const std::string& utf8Path)
{
    // Searching bytes cannot split a character, because no part of a multi-byte UTF-8 sequence
    // equals the slash.
    const auto sep = utf8Path.find_last_of('/');
    if (sep == std::string::npos) {
        return TCString();
    }
    TCString folder;
    // The separator is kept, so "/opt/app/prog" gives "/opt/app/" and a file name can be appended
    // as it is.
    folder.fromUtf8(utf8Path.substr(0, sep + 1).c_str());
    return folder;
}

} // namespace

// The table is static, so the pointer stays valid while the program runs. Its end is marked by a
// null caption, not by a count.
const TAboutModuleRow* viewerModuleTable()
{
    return kViewerModules;
}

// Only the pointer to the module table is kept, so the table must outlive the form. A null table
// is allowed and adds no module rows.
TNAboutForm::TNAboutForm(QWidget* owner, const TAboutModuleRow* modules) : QDialog(owner), modules_(modules)
{
    setModal(true);
    auto* top = new QVBoxLayout(this);
    // Ties the window to the layout's size hint: showing or hiding the version panel resizes the
    // dialog with no further code.
    top->setSizeConstraint(QLayout::SetFixedSize);
    top->addLayout(buildHead());
    top->addWidget(buildVersionsPanel());
    top->addWidget(buildLinksPanel());

    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    connect(Button2, &QPushButton::clicked, this, &TNAboutForm::Button2Click);
}

// The program's picture (and the holiday one) beside the product's texts.
QHBoxLayout* TNAboutForm::buildHead()
{
    auto* head = new QHBoxLayout;
    img1 = new QLabel(this);
    const QPixmap picture = style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48);
    img1->setPixmap(picture);
    img1->setAlignment(Qt::AlignTop);
    JvGIFAnimator1 = new QLabel(this);
    // The holiday picture: the program's picture turned upside down.
    JvGIFAnimator1->setPixmap(picture.transformed(QTransform().rotate(180)));
    JvGIFAnimator1->setAlignment(Qt::AlignTop);
    // Both pictures share one place in the row, and setFoolsDay shows one or the other.
    JvGIFAnimator1->hide();
    head->addWidget(img1);
    head->addWidget(JvGIFAnimator1);
    auto* texts = new QVBoxLayout;
    StaticText1 = new QLabel(this);
    QFont bold = StaticText1->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    StaticText1->setFont(bold);
    StaticText3 = new QLabel(this);
    StaticText3->setWordWrap(true);
    txt1 = new QLabel(this);
    txt1->setWordWrap(true);
    txt2 = new QLabel(this);
    for (QLabel* l : {StaticText1, StaticText3, txt1, txt2}) {
        // Keeps a text that happens to contain tags from being shown as rich text.
        l->setTextFormat(Qt::PlainText);
        texts->addWidget(l);
    }
    head->addLayout(texts, 1);
    return head;
}

// The modules and their versions, hidden until asked for.
QWidget* TNAboutForm::buildVersionsPanel()
{
    Panel2 = new QWidget(this);
    auto* versions = new QVBoxLayout(Panel2);
    versions->setContentsMargins(0, 0, 0, 0);
    ListView1 = new QTreeWidget(Panel2);
    ListView1->setColumnCount(2);
    ListView1->setHeaderLabels({QStringLiteral(u"Модуль"), QStringLiteral(u"Версия")});
    ListView1->setRootIsDecorated(false);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setStyleSheet(QStringLiteral("QTreeView::item { border: 1px solid #d0d0d0; }"));
    ListView1->setMinimumSize(460, 150);
    versions->addWidget(ListView1);
    // Must agree with versionsShown_, which Button2Click flips before it applies it.
    Panel2->hide();
    return Panel2;
}

// The maker's web and mail links beside the buttons.
QWidget* TNAboutForm::buildLinksPanel()
{
    Panel3 = new QWidget(this);
    auto* bottom = new QHBoxLayout(Panel3);
    bottom->setContentsMargins(0, 0, 0, 0);
    auto* links = new QVBoxLayout;
    webLabel = new TUrlLabel(Panel3);
    webLabel->SetPrefix("https://");
    webLabel->setText(toQString(kVendorWeb));
    mailLabel = new TUrlLabel(Panel3);
    mailLabel->SetPrefix("mailto:");
    mailLabel->setText(toQString(kVendorMail));
    links->addWidget(webLabel);
    links->addWidget(mailLabel);
    bottom->addLayout(links, 1);
    Button2 = new QPushButton(QStringLiteral(u"Версии >>"), Panel3);
    Button1 = new QPushButton(QStringLiteral(u"&Закрыть"), Panel3);
    Button1->setDefault(true);
    bottom->addWidget(Button2);
    bottom->addWidget(Button1);
    return Panel3;
}

// Fills three of the four labels; the fourth, txt2, gets the program's version from fillVersions.
void TNAboutForm::setTexts(const TCString& product, const TCString& title, const TCString& vendor)
{
    setWindowTitle(QStringLiteral(u"Информация"));
    StaticText1->setText(toQString(product));
    txt1->setText(toQString(vendor));
    StaticText3->setText(toQString(title));
}

void TNAboutForm::addVersionRow(const char* caption, const TCString& version)
{
    // Constructing the item with the list as parent appends it and makes the list its owner.
    auto* item = new QTreeWidgetItem(ListView1);
    item->setText(0, toQString(caption));
    item->setText(1, toQString(version));
}

// Clearing first lets the list be filled again without doubled rows. An empty path leaves the list
// empty and txt2 untouched.
void TNAboutForm::fillVersions(const TCString& programPath)
{
    ListView1->clear();
    if (programPath.isEmpty()) {
        return;
    }
    const TCString version = versionText(programPath);
    addVersionRow("Версия программы", version);
    txt2->setText(toQString(version));
    TCString folder(programPath);
    const char* sep = std::strrchr(folder.c_str(), '/');
    // Cuts the copy behind its last slash: in "/opt/app/prog" that slash is at offset 8, so 9
    // characters remain. Without a slash the folder becomes empty.
    folder.setLength(sep != nullptr ? static_cast<int>(sep - folder.c_str()) + 1 : 0);
    for (const TAboutModuleRow* row = modules_; row != nullptr && row->caption != nullptr; ++row) {
        const TCString text = versionText(modulePath(folder, row->fileName));
        // A module whose file is not found gives an empty text and gets no row. A file that exists
        // but yields no version still gets one, with the text from versionText that says so.
        if (!text.isEmpty()) {
            addVersionRow(row->caption, text);
        }
    }
    // Done last, since the width is taken from the rows already in the list.
    ListView1->resizeColumnToContents(0);
}

// Both labels are switched together, so exactly one of the two pictures is shown.
void TNAboutForm::setFoolsDay(bool on)
{
    JvGIFAnimator1->setVisible(on);
    img1->setVisible(!on);
}

void TNAboutForm::Button2Click()
{
    versionsShown_ = !versionsShown_;
    // The arrows in the button's caption follow the same flag, so they point to what the next
    // click does.
    Panel2->setVisible(versionsShown_);
    Button2->setText(versionsShown_ ? QStringLiteral(u"<< Версии") : QStringLiteral(u"Версии >>"));
}

// Has three outcomes: empty when there is no file, a fixed notice when the file gives no version
// data, and otherwise four numbers joined by dots, such as 2.5.0.17. fillVersions relies on the
// empty one to leave a module out.
TCString TNAboutForm::versionText(const TCString& path)
{
    if (path.isEmpty() || !fileExists(path.c_str())) {
        return TCString();
    }
    TCModuleVersionInfo v;
    if (!getFileVerInfo(path.c_str(), &v)) {
        return TCString("Нет данных!");
    }
    // Four 32-bit numbers of up to 10 digits, three dots and the closing zero need at most 44
    // bytes.
    char text[64];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v.major, v.minor, v.release, v.build);
    return TCString(text);
}

// Looks for the module beside the program first. If it is not there, the folder of the module that
// holds BRTL_lastMesage is used, which covers libraries kept apart from the program.
TCString TNAboutForm::modulePath(const TCString& programFolder, const char* fileName)
{
    TCString beside(programFolder);
    beside += fileName;
    if (fileExists(beside.c_str())) {
        return beside;
    }
    TCString libraries =
        folderOf(kvo::platform::moduleFileOfAddress(reinterpret_cast<const void*>(&BRTL_lastMesage)));
    if (libraries.isEmpty()) {
        // This path was just found not to exist, so versionText answers it with an empty text and
        // the row is dropped.
        return beside;
    }
    libraries += fileName;
    // Returned without a look at the disk; versionText tests whether the file exists.
    return libraries;
}

// exec blocks until the box is closed, so the caller's module table only has to last for this
// call. The date is read once, before the box opens.
void showAboutBox(const TCString& productText, const TCString& titleText, const TCString& vendorText,
                  const TAboutModuleRow* moduleTable)
{
    TNAboutForm form(activeOrMainForm(), moduleTable);
    form.setTexts(productText, titleText, vendorText);
    TCString program;
    // The platform call gives the path in UTF-8, while the file functions used by the form take
    // the text of a TCString.
    program.fromUtf8(kvo::platform::mainProgramPath().c_str());
    form.fillVersions(program);
    const QDate today = QDate::currentDate();
    form.setFoolsDay(today.month() == 4 && today.day() == 1);
    form.exec();
}
