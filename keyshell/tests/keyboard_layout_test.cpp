// The keyboard layout beside the password fields: the layout of the X display's current group, in
// upper case with Caps Lock, in the container dialog, the request editor of a key change and the
// new-password dialog; the unknown layout where there is no X display.
#include "app/dialogs/TMakePasswordForm.h"
#include "app/dialogs/TNctxLoadPaswordPrompt.h"
#include "app/requests/TCRequestParamMaker.h"
#include "app/requests/TEditUserParmsForm.h"
#include "app/shell/keyboard_layout.h"

#include "harness/display_keyboard.h"
#include "harness/gui_test.h"

#include <components/common/sys_text.h>

#include <baselib/process_helpers.h>
#include <pkicore/objects/profiles/TCXProfileDescriptor.h>
#include <testsupport/config_home.h>

#include <QtGui/QGuiApplication>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The viewer's layout lookup for one test; the provider that was installed comes back.
class ViewerLayoutProvider
{
public:
    ViewerLayoutProvider() : previous_(setKBLayoutProvider(nullptr)) { installKeyboardLayoutProvider(); }
    ~ViewerLayoutProvider() { setKBLayoutProvider(previous_); }
    ViewerLayoutProvider(const ViewerLayoutProvider&) = delete;
    ViewerLayoutProvider& operator=(const ViewerLayoutProvider&) = delete;

private:
    TKBLayoutProvider previous_;
};

// The three indicators, each in its dialog as the user sees it.
struct Indicators
{
    Indicators()
        : profile(std::make_unique<TCXProfileDescriptor>("pf_layout", "Тестовый", "тестового", 7, "CN")),
          maker(profile.get(), nullptr), editor(nullptr, maker, true),
          container(toQString("Загрузка контейнера")), newPassword(nullptr)
    {
        // Side by side, so that a screen shows the three.
        int left = 0;
        for (QWidget* w : {static_cast<QWidget*>(&editor), static_cast<QWidget*>(&container),
                           static_cast<QWidget*>(&newPassword)}) {
            w->move(left, 0);
            w->show();
            left += w->frameGeometry().width() + 8;
        }
    }
    // Whether each reads its name within the timers' next rounds.
    bool read(const char* longName, const char* shortName)
    {
        return QTest::qWaitFor(
            [&] {
                return editor.txt1->text() == toQString(longName) &&
                       newPassword.StaticText1->text() == toQString(longName) &&
                       container.txt1->text() == toQString(shortName);
            },
            kstest::kUiWaitMs);
    }
    std::string shown() const
    {
        return (editor.txt1->text() + QStringLiteral(" | ") + newPassword.StaticText1->text() +
                QStringLiteral(" | ") + container.txt1->text())
            .toStdString();
    }

    std::unique_ptr<TCXProfileDescriptor> profile;
    TCRequestParamMaker maker;
    TEditUserParmsForm editor;
    TNctxLoadPaswordPrompt container;
    TMakePasswordForm newPassword;
};

// The names the layouts give their groups, and their variants'; English of another country and
// other languages are unknown.
TEST(KeyboardLayout, GroupNamesGiveTheLayouts)
{
    const struct
    {
        const char* name;
        int layout;
    } rows[] = {
        {"English (US)", 409},
        {"English (US, intl., with dead keys)", 409},
        {"Russian", 419},
        {"Russian (phonetic)", 419},
        {"Ukrainian", 422},
        {"Ukrainian (homophonic)", 422},
        {"English (UK)", 0},
        {"English (USA)", 0},
        {"German", 0},
        {"Russianish", 0},
        {"", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.layout, keyboardLayoutOfGroupName(QString::fromLatin1(r.name)));
    }
}

// On the X display every indicator names the current group's layout, in upper case while Caps Lock
// is on, and the short and long unknown names for a layout of another language. They read
// "Раскладка Unknown !" and "def" on a US English display. Without an X display (offscreen) the
// layout is unknown.
TEST(KeyboardLayout, IndicatorsNameTheDisplaysGroupInUpperCaseWithCapsLock)
{
    const testsupport::ConfigHomeScope home;
    const ViewerLayoutProvider provider;
    kstest::DisplayKeyboard keyboard(QStringLiteral("us,ru,ua,de"));
    Indicators shown;
    if (!keyboard.available()) {
        ASSERT_NE(QGuiApplication::platformName(), QStringLiteral("xcb"))
            << "the display's layouts were not set";
        EXPECT_TRUE(shown.read("Unknown !", "def")) << shown.shown();
        return;
    }
    const struct
    {
        int group;
        bool capsLock;
        const char* longName;
        const char* shortName;
    } rows[] = {
        {0, false, "english", "en"},    {0, true, "ENGLISH", "EN"},     {1, false, "русская", "ru"},
        {1, true, "РУССКАЯ", "RU"},     {2, false, "українська", "uk"}, {2, true, "УКРАЇНСЬКА", "UK"},
        {3, false, "Unknown !", "def"}, {3, true, "Unknown !", "DEF"},  {0, false, "english", "en"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.group) + (r.capsLock ? " with Caps Lock" : ""));
        ASSERT_TRUE(keyboard.lock(r.group, r.capsLock));
        EXPECT_TRUE(shown.read(r.longName, r.shortName)) << shown.shown();
    }
    EXPECT_TRUE(kstest::saveScreenshot(QStringLiteral("keyboard-layout-indicators")));
}

} // namespace
