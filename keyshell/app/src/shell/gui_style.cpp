// The viewer's named styles over Qt's Fusion style.
#include "app/shell/gui_style.h"

#include "app/dialogs/TMessageViewForm.h"
#include "app/shell/reg_paths.h"

#include <components/common/colors.h>
#include <components/common/sys_text.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtGui/QPalette>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QTextBrowser>

#include <functional>
#include <optional>

namespace {

// Puts a named palette on the whole application and remembers the choice under a registry path for
// each program. Loading takes the stored name, or the caller's default, and goes through the same
// apply step as a direct change. That step finds the palette function by name, runs it on the
// Fusion base palette, then walks the open windows to recolour their text browsers. The active
// name is shared state that saving reads, so it is set first. All of this works on
// application-wide widgets and needs a running QApplication and its GUI thread.
constexpr int kStoredStyleSize = 256;

struct NamedStyle
{
    // Also the text that gets stored, so after a rename an earlier stored choice is no longer
    // found.
    const char* name;
    // Gets the base palette and returns a full one, so no style builds on the one before it.
    std::function<QPalette(const QPalette& base)> palette;
};

QPalette lightEx(const QPalette& base)
{
    QPalette p = base;
    p.setColor(QPalette::Window, QColor(0xF3, 0xF6, 0xFA));
    p.setColor(QPalette::WindowText, QColor(0x1E, 0x29, 0x3B));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(0xEA, 0xF0, 0xF7));
    p.setColor(QPalette::Text, QColor(0x1E, 0x29, 0x3B));
    p.setColor(QPalette::Button, QColor(0xE6, 0xEC, 0xF3));
    p.setColor(QPalette::ButtonText, QColor(0x1E, 0x29, 0x3B));
    p.setColor(QPalette::Highlight, QColor(0x3A, 0x7B, 0xD5));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFB, 0xE6));
    p.setColor(QPalette::ToolTipText, QColor(0x1E, 0x29, 0x3B));
    // Disabled controls write in grey, or a disabled button would read like an enabled one.
    const QColor disabled(0x9A, 0xA3, 0xAF);
    // These must follow the calls above: setColor without a group writes the active, inactive and
    // disabled groups alike, and would overwrite the greys.
    p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
    p.setColor(QPalette::Disabled, QPalette::Text, disabled);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
    return p;
}

// Changes surfaces and the selection only; ordinary text and the disabled greys stay as the base
// palette has them.
QPalette silver(const QPalette& base)
{
    QPalette p = base;
    p.setColor(QPalette::Window, QColor(0xDC, 0xDF, 0xE3));
    p.setColor(QPalette::Button, QColor(0xD0, 0xD4, 0xDA));
    p.setColor(QPalette::Base, QColor(0xF7, 0xF8, 0xF9));
    p.setColor(QPalette::Highlight, QColor(0x5B, 0x6E, 0x86));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, QColor(0xEE, 0xF0, 0xF2));
    return p;
}

QPalette graphite(const QPalette& base)
{
    QPalette p = base;
    const QColor text(0xE6, 0xE6, 0xE6);
    p.setColor(QPalette::Window, QColor(0x35, 0x38, 0x3D));
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, QColor(0x25, 0x27, 0x2B));
    p.setColor(QPalette::AlternateBase, QColor(0x2E, 0x31, 0x35));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(0x40, 0x44, 0x4A));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, QColor(0x2F, 0x80, 0xED));
    p.setColor(QPalette::HighlightedText, Qt::white);
    // The info colours stay paper and ink: the certificate and result pages drawn on them come
    // from the libraries with colours of their own (navy values, maroon failures, light-blue table
    // heads) that only read on a light page.
    p.setColor(QPalette::ToolTipBase, QColor(0xF4, 0xF1, 0xE6));
    p.setColor(QPalette::ToolTipText, QColor(0x1E, 0x1E, 0x1E));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    return p;
}

// The order here is the order guiStyleNames returns. The list is built once and never changed, so
// applyGuiStyle can keep a pointer into it.
const std::vector<NamedStyle>& namedStyles()
{
    static const std::vector<NamedStyle> styles = {
        {"Windows", [](const QPalette& base) { return base; }},
        {"Light Ex", lightEx},
        {"Silver", silver},
        {"Graphite", graphite},
    };
    return styles;
}

// Empty until a style has been applied and again after a reset; while it is empty, nothing is
// saved.
QString g_active;

// The Fusion style's own palette: every named palette starts from it.
QPalette basePalette()
{
    // Taken once and kept. In the fallback case, asking the application again after a style was
    // applied would return that style's colours, and the next palette would start from them.
    static std::optional<QPalette> base;
    if (!base) {
        QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
        base = fusion != nullptr ? fusion->standardPalette() : QApplication::palette();
        // The factory hands ownership to the caller; the palette was copied out, so the style can
        // go.
        delete fusion;
    }
    return *base;
}

// Goes down depth first and stops at a recoloured text browser. The children include layouts and
// other objects that are not widgets, hence the cast.
void applyToChildren(QWidget* w)
{
    for (QObject* child : w->children()) {
        if (auto* cw = qobject_cast<QWidget*>(child)) {
            if (!applyStyleBackground(cw)) {
                applyToChildren(cw);
            }
        }
    }
}

} // namespace

QStringList guiStyleNames()
{
    QStringList names;
    for (const NamedStyle& s : namedStyles()) {
        names.append(QString::fromLatin1(s.name));
    }
    return names;
}

QString activeGuiStyle()
{
    return g_active;
}

QString guiStyleProgramName()
{
    // Only the last suffix is cut: "viewer.test.bin" gives "viewer.test".
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

QString guiStylePlace(const QString& program)
{
    return QStringLiteral("Software\\Velmar\\%1.GUIStyle").arg(program);
}

void initGuiStyle(const QString& defaultStyle)
{
    loadGuiStyle(defaultStyle, guiStyleProgramName());
}

// With another program's name this reads that program's choice but saves it for the running one,
// because saveGuiStyle uses the running executable's name.
void loadGuiStyle(const QString& defaultStyle, const QString& program)
{
    char stored[kStoredStyleSize] = {};
    const TCString place = toSysText(guiStylePlace(program));
    QString style;
    // A failed read and an empty stored text both lead to the default.
    if (readRegPathString(place.c_str(), stored, sizeof stored, nullptr) && stored[0] != '\0') {
        style = toQString(stored);
    } else {
        style = defaultStyle;
    }
    if (!style.isEmpty()) {
        // Saving here means a default used once becomes the stored choice.
        applyGuiStyle(style, true);
    }
}

bool applyGuiStyle(const QString& style, bool save)
{
    const NamedStyle* found = nullptr;
    for (const NamedStyle& s : namedStyles()) {
        // The match is exact, including case.
        if (style == QString::fromLatin1(s.name)) {
            found = &s;
            break;
        }
    }
    // An unknown name leaves the palette, the active name and the stored choice as they were.
    if (found == nullptr) {
        showMessageView(toQString("Стиль \"") + style + toQString("\" не найден!"), mvkError,
                        mvButton(mvbOK));
        return false;
    }
    // Setting a style makes Qt polish all widgets again, so it is skipped when Fusion is already
    // in use.
    if (QApplication::style()->name().compare(QStringLiteral("fusion"), Qt::CaseInsensitive) != 0) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }
    QApplication::setPalette(found->palette(basePalette()));
    g_active = style;
    if (save) {
        saveGuiStyle();
    }
    // Text browsers carry colours set on the widget itself, which a new application palette does
    // not replace, so each has to be visited.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!applyStyleBackground(top)) {
            applyToChildren(top);
        }
    }
    return true;
}

void saveGuiStyle()
{
    if (g_active.isEmpty()) {
        return;
    }
    const TCString place = toSysText(guiStylePlace(guiStyleProgramName()));
    writeRegPathString(place.c_str(), toSysText(g_active).c_str());
}

TColor styleColor(TColor colour)
{
    return toTColor(toQColor(colour));
}

// True means the control was a text browser and is done, which tells the callers not to go into
// its children; null gives false.
bool applyStyleBackground(QWidget* control)
{
    auto* view = qobject_cast<QTextBrowser*>(control);
    if (view == nullptr) {
        return false;
    }
    // Its ink with its paper: a view that took the previous style's ink keeps it otherwise.
    QPalette p = view->palette();
    p.setColor(QPalette::Base, toQColor(styleColor(clInfoBk)));
    p.setColor(QPalette::Text, toQColor(styleColor(clInfoText)));
    view->setPalette(p);
    return true;
}

// The stored choice is left alone, so the next load brings that style back.
void resetGuiStyle()
{
    QApplication::setPalette(basePalette());
    g_active.clear();
}
