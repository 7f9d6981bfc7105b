// The container view frame and the container tree frame over real containers of a test CA's
// owners: summary pages, the tree's groups, deletion with its questions, password change, save as,
// HTML save and print.
#include "app/TCtxListsViewFrame.h"
#include "app/TViewPrivatesFrame.h"

#include "harness/gui_test.h"
#include "harness/owner_container.h"
#include "harness/test_pki.h"

#include <components/sys_text.h>

#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/objects/TKvo509.h>

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QTextBrowser>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One CA for the file's tests: its keys take a while to make.
kstest::TestCa& testCa()
{
    static kstest::TestCa ca("Test CA");
    return ca;
}

// The owner's name reaches the window caption and the first summary page; the key-agreement
// certificate gets the second page.
TEST(ContainerViewFrame, ShowsTheOwnersSummaryPages)
{
    auto owner = kstest::certifiedOwner(testCa(), "Owner One", true);
    ASSERT_NE(nullptr, owner);
    QMainWindow window;
    auto* frame = new TViewPrivatesFrame(&window);
    window.setCentralWidget(frame);
    frame->setContainer(owner.get(), false);

    EXPECT_EQ(QStringLiteral(u"Работа с ключевым контейнером владельца \"Owner One\""), window.windowTitle());
    EXPECT_FALSE(frame->pgc1->isHidden());
    EXPECT_TRUE(frame->pgc1->isTabVisible(0));
    EXPECT_TRUE(frame->htmlvwr1->toPlainText().contains(QStringLiteral("Owner One")));
    EXPECT_EQ(owner->getSelfCrt(), frame->summaryObject(0));
    EXPECT_TRUE(frame->pgc1->tabText(0).startsWith(QStringLiteral(u"Действующий сертификат")));
    EXPECT_TRUE(frame->pgc1->isTabVisible(1)) << frame->pgc1->tabText(1).toStdString();
    EXPECT_FALSE(frame->pgc1->isTabVisible(2));
    EXPECT_FALSE(frame->pgc1->isTabVisible(3));
    EXPECT_EQ(owner->getSelfCrt(), frame->currentObject());
}

} // namespace
