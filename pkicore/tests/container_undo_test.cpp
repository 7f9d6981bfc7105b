// Changes of a key container taken back whole: every kind of change rolled back gives the same
// stream and the very items it held; nested changes; an open PKCS#12 container whose bags follow
// the rollback.
#include <pkicore/keys/TCContainerUndo.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <baselib/TCMemoryIOStream.h>
#include <baselib/status_codes.h>
#include <pkicore/keys/TCBaseUserKeysContext.h>
#include <pkicore/keys/TCDSTUDomainPars.h>
#include <pkicore/objects/object_classes.h>
#include <pkicore/ossl/dstu/dstu_engine.h>
#include <testsupport/journal_recorder.h>
#include <testsupport/temp_dir.h>

#include "nctx_fixture.h"

namespace {

using ctxfx::certFor;
using ctxfx::CertKind;
using ctxfx::requestFor;
using Bytes = std::vector<unsigned char>;

// The items of every list, in order: which objects the container holds, not only their bytes.
std::vector<std::vector<const void*>> itemsOf(const TCBaseUserKeysContext& c)
{
    std::vector<std::vector<const void*>> all;
    for (uint8_t t = 1; t <= 7; ++t) {
        std::vector<const void*> items;
        for (int i = 0; i < c.list(t)->getCount(); ++i) {
            items.push_back(c.list(t)->at(i));
        }
        all.push_back(items);
    }
    return all;
}

std::vector<const void*> rolesOf(TCBaseUserKeysContext& c)
{
    return {c.actSignKey(),     c.actEncodeKey(),      c.newSignKey(),        c.newEncodeKey(),
            c.getRootCrtBuff(), c.getSelfActCrtBuff(), c.getSelfNewCrtBuff(), c.getSelfReqBuff()};
}

KvoStatus addCert(TCBaseUserKeysContext& c, const Bytes& der)
{
    return c.addCertificate(der.data(), static_cast<int>(der.size()));
}

class ContainerUndo : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ASSERT_EQ(KVO_NID_DSTUkeyFormat_PB, Kvo_OSSLInit()); }

    // nctx::fill's container with default key-agreement parameters and a root certificate too.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(nctx::fill(c_));
        TCDSTUDomainPars ka;
        ASSERT_EQ(0u, ka.setAlgID(0x481));
        c_.setDefEncodePars(&ka);
        CertKind root;
        root.cn = "Root";
        root.rootCA = true;
        ASSERT_EQ(0u, addCert(c_, certFor(rootId_, root)));
        ASSERT_NE(nullptr, c_.getRootCrtBuff());
        ASSERT_NE(nullptr, c_.newSignKey());
        ASSERT_NE(nullptr, c_.getSelfReqBuff());
        c_.setModified(false); // as after a save
    }

    TCBaseUserKeysContext c_;
    const TCIdentifier rootId_{uint64_t{0x5151515151515151}};
};

// Each kind of change the client functions make, under one change rolled back: the container
// streams the same bytes again and holds the same items in the same roles (pointers to them stay
// good), so nothing of the change is left and nothing from before was made anew.
TEST_F(ContainerUndo, RollbackGivesBackEveryKindOfChange)
{
    const Bytes before = nctx::streamBytes(c_, "pw");
    const auto items = itemsOf(c_);
    const auto roles = rolesOf(c_);
    const TCIdentifier ownId(*c_.actSignKey()->getID());
    const TCIdentifier nextId(*c_.newSignKey()->getID());
    {
        TCContainerUndo undo(c_);
        CertKind renewed;
        renewed.cn = "Renewed";
        ASSERT_EQ(0u, addCert(c_, certFor(ownId, renewed))); // rewritten in place
        ASSERT_EQ(0u, addCert(c_, certFor(nextId)));         // takes the request with it
        ASSERT_EQ(nullptr, c_.getSelfReqBuff());
        ASSERT_EQ(0u, c_.actualizeDefNewKeys(0)); // keys moved, the old sign key deleted
        ASSERT_EQ(0u, c_.deleteCertificate(rootId_));
        c_.setDefEncodePars(nullptr);
        c_.setDefSblock(nctx::makeSblock(9));
        c_.list(KVO_LIST_SBLOCKS)->deleteBuffAt(0);
        c_.list(KVO_LIST_SBLOCKS)->insert(new TCSBlock(nctx::makeSblock(11)));
        ASSERT_EQ(0u, c_.generateNewEncodeKeys(nullptr, nullptr, false));
        c_.fitEncodeKeyID(nullptr, c_.actSignKey());
        ASSERT_EQ(0u, c_.initID(true));
        c_.beginUpdate();
        ASSERT_NE(before, nctx::streamBytes(c_, "pw"));
        undo.rollback();
    }
    EXPECT_EQ(before, nctx::streamBytes(c_, "pw"));
    EXPECT_EQ(items, itemsOf(c_));
    EXPECT_EQ(roles, rolesOf(c_));
    EXPECT_EQ(0, c_.updateCount());
    EXPECT_FALSE(c_.modified());
}

// A change inside another: committed, it hands what it removed to the outer one, which can still
// take everything back; committed too, the removed item is gone for good (freed once: the
// sanitizer build checks).
TEST_F(ContainerUndo, NestedChanges)
{
    TCX509ObjBuffer* request = c_.getSelfReqBuff();
    const TCIdentifier id(*request->getID());
    {
        TCContainerUndo outer(c_);
        {
            TCContainerUndo inner(c_);
            ASSERT_EQ(0u, c_.delRequestInt(id, true));
            inner.commit();
        }
        EXPECT_EQ(0, c_.list(KVO_LIST_REQUESTS)->getCount());
        // Rolled back when it goes without a commit.
    }
    ASSERT_EQ(1, c_.list(KVO_LIST_REQUESTS)->getCount());
    EXPECT_EQ(request, c_.list(KVO_LIST_REQUESTS)->at(0));
    EXPECT_EQ(request, c_.getSelfReqBuff());

    {
        TCContainerUndo outer(c_);
        {
            TCContainerUndo inner(c_);
            ASSERT_EQ(0u, c_.delRequestInt(id, true));
            inner.commit();
        }
        outer.commit();
    }
    EXPECT_EQ(0, c_.list(KVO_LIST_REQUESTS)->getCount());
    EXPECT_EQ(nullptr, c_.getSelfReqBuff());
}

// What a change journals as done waits for the change to be kept, and for the container's save:
// out at once outside changes, out when the outermost change is kept with nothing left unsaved (or
// when the bracket it waits in closes), never for a change taken back; a line held before a change
// began outlives the change's rollback, and clearing the container drops what it held.
TEST_F(ContainerUndo, JournalLinesFollowTheChange)
{
    const testsupport::JournalRecorder journal;
    const auto said = [] {
        std::vector<std::string> texts;
        for (const auto& line : testsupport::JournalRecorder::lines()) {
            texts.push_back(line.second);
        }
        testsupport::JournalRecorder::lines().clear();
        return texts;
    };
    using Texts = std::vector<std::string>;

    c_.journalChange(0x40800003, "%s", "outside");
    EXPECT_EQ(Texts{"outside"}, said());

    {
        TCContainerUndo outer(c_);
        c_.journalChange(0x40800003, "%s", "outer");
        {
            TCContainerUndo inner(c_);
            c_.journalChange(0x40800004, "%s", "inner");
            inner.commit();
        }
        EXPECT_EQ(Texts{}, said());
    }
    EXPECT_EQ(Texts{}, said()) << "an outer change rolled back takes the inner one's lines too";

    {
        TCContainerUndo outer(c_);
        c_.journalChange(0x40800003, "%s", "outer");
        {
            TCContainerUndo inner(c_);
            c_.journalChange(0x40800004, "%s", "inner");
        }
        c_.journalChange(0x40800003, "%s", "after");
        outer.commit();
    }
    EXPECT_EQ((Texts{"outer", "after"}), said());

    c_.beginUpdate();
    c_.journalChange(0x40800003, "%s", "pending");
    {
        TCContainerUndo change(c_);
        c_.journalChange(0x40800004, "%s", "taken back");
        change.rollback();
    }
    {
        TCContainerUndo change(c_);
        c_.journalChange(0x40800004, "%s", "kept");
        change.commit();
    }
    EXPECT_EQ(Texts{}, said()) << "the bracket is still open";
    ASSERT_EQ(0u, c_.endUpdate(false));
    EXPECT_EQ((Texts{"pending", "kept"}), said());

    c_.beginUpdate();
    c_.journalChange(0x40800003, "%s", "cleared");
    c_.clear();
    EXPECT_EQ(0u, c_.update());
    EXPECT_EQ(Texts{}, said());

    // A change written by save or saveAs instead of an update is in the file all the same: the
    // lines go out with that save (not with one that fails), and a clear afterwards loses nothing.
    // (They stayed held, and the clear dropped them unsaid.)
    const testsupport::TempDir dir;
    const struct
    {
        const char* name;
        KvoStatus (*save)(TCBaseUserKeysContext& c, const std::string& path);
    } saves[] = {
        {"save",
         [](TCBaseUserKeysContext& c, const std::string& path) { return c.save(path.c_str(), "Pass-1"); }},
        {"saveAs",
         [](TCBaseUserKeysContext& c, const std::string& path) { return c.saveAs(path.c_str(), false); }},
    };
    for (const auto& row : saves) {
        SCOPED_TRACE(row.name);
        TCBaseUserKeysContext c;
        ASSERT_NO_FATAL_FAILURE(nctx::fill(c));
        ASSERT_EQ(0u, c.changePassword("", "Pass-1", true));
        const auto saidNow = [&said, &row] {
            const Texts texts = said();
            return std::count(texts.begin(), texts.end(), row.name);
        };
        c.beginUpdate();
        c.journalChange(0x40800003, "%s", row.name);
        EXPECT_TRUE(bxl::isFailure(row.save(c, dir.file("no such folder/x.nctx"))));
        EXPECT_EQ(0, saidNow()) << "said by a save that failed";
        ASSERT_EQ(0u, row.save(c, dir.file(std::string(row.name) + ".nctx")));
        c.clear();
        EXPECT_EQ(1, saidNow());
    }
}

// A container read from a PKCS#12 file keeps it open: a deletion takes the bag out at once and a
// save that fails after the PFX was built has put the new items in. Rolled back, the next save
// writes the file as it was: the deleted certificate once, the added one not at all.
TEST_F(ContainerUndo, AnOpenPfxFollowsTheRollback)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("x.pfx");
    ASSERT_EQ(0u, c_.save(path.c_str(), "secret"));
    TCBaseUserKeysContext r;
    ASSERT_EQ(0u, r.load(path.c_str(), "secret"));
    ASSERT_NE(nullptr, r.hPfx());
    const int certs = r.list(KVO_LIST_CERTS)->getCount();
    ASSERT_EQ(2, certs);
    const TCIdentifier otherId(uint64_t{0x0102030405060708});
    {
        TCContainerUndo undo(r);
        ASSERT_EQ(0u, r.deleteCertificate(rootId_));
        ASSERT_EQ(0u, addCert(r, certFor(otherId)));
        TCMemoryIOStream built;
        ASSERT_EQ(0u, r.saveToStream(built, "secret", false)); // bags added, the write never made
    }
    ASSERT_EQ(certs, r.list(KVO_LIST_CERTS)->getCount());
    r.setModified(true);
    ASSERT_EQ(0u, r.update());

    TCBaseUserKeysContext again;
    ASSERT_EQ(0u, again.load(path.c_str(), "secret"));
    EXPECT_EQ(certs, again.list(KVO_LIST_CERTS)->getCount());
    EXPECT_GE(again.list(KVO_LIST_CERTS)->indexById(rootId_), 0);
    EXPECT_EQ(-1, again.list(KVO_LIST_CERTS)->indexById(otherId));
}

} // namespace
