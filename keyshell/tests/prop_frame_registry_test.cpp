// The registry of property frames: constructors found by name without case, the frames of a
// profile's comma-separated list made in order with unknown names skipped.
#include "app/requests/TFPropFrame.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

#include <string>
#include <utility>
#include <vector>

namespace {

// Carries its tag as the object name, so a test can tell which constructor made a frame and in
// what order.
class NamedFrame : public TFPropFrame
{
public:
    explicit NamedFrame(QWidget* owner, const char* tag) : TFPropFrame(owner)
    {
        setObjectName(QString::fromLatin1(tag));
    }
};

TFPropFrame* makeAlpha(QWidget* owner)
{
    return new NamedFrame(owner, "alpha");
}
TFPropFrame* makeBeta(QWidget* owner)
{
    return new NamedFrame(owner, "beta");
}
// Stands for a constructor that makes no frame; its null must not reach the resulting list.
TFPropFrame* makeNothing(QWidget*)
{
    return nullptr;
}

// Registers for one test and removes what it registered.
struct Registered
{
    explicit Registered(std::vector<std::pair<const char*, TFPropFrmConstructor>> list) : names()
    {
        for (const auto& [name, fn] : list) {
            registerPropFrame(name, fn);
            names.emplace_back(name);
        }
    }
    ~Registered()
    {
        // The result is ignored because the test may already have removed a name itself.
        for (const std::string& n : names) {
            unregisterPropFrame(n.c_str());
        }
    }
    std::vector<std::string> names;
};

// Keeps the order of the frames and dereferences each one, so the list must hold no null.
QStringList namesOf(const std::vector<TFPropFrame*>& frames)
{
    QStringList out;
    for (const TFPropFrame* f : frames) {
        out << f->objectName();
    }
    return out;
}

} // namespace

TEST(PropFrameRegistry, FramesOfAProfileListByNameWithoutCase)
{
    QWidget owner;
    {
        SCOPED_TRACE("nothing registered: a profile naming editors gets no frame");
        EXPECT_EQ(nullptr, findPropFrame("Alpha"));
        EXPECT_TRUE(createPropFrames("Alpha,Beta", &owner).empty());
        EXPECT_TRUE(owner.findChildren<TFPropFrame*>().isEmpty());
    }
    // One name is registered with a capital and one without, so the lookups show that case is
    // ignored on both sides.
    const Registered reg({{"Alpha", makeAlpha}, {"beta", makeBeta}, {"Void", makeNothing}});
    EXPECT_EQ(&makeAlpha, findPropFrame("ALPHA"));
    EXPECT_EQ(&makeBeta, findPropFrame("Beta"));
    const struct
    {
        const char* list;
        QStringList frames;
    } cases[] = {
        {"alpha", {QStringLiteral("alpha")}},
        {" BETA , Alpha ", {QStringLiteral("beta"), QStringLiteral("alpha")}},
        {"NoSuchEditor", {}},
        {"NoSuchEditor,,beta,Void", {QStringLiteral("beta")}},
        {"", {}},
    };
    // In the fourth row the unknown name, the empty item and the null from "Void" are all dropped,
    // leaving just "beta". In the second row blanks are trimmed and the order is the list's, not
    // that of registration.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        QWidget form;
        const std::vector<TFPropFrame*> frames = createPropFrames(c.list, &form);
        EXPECT_EQ(c.frames, namesOf(frames));
        for (TFPropFrame* f : frames) {
            EXPECT_EQ(&form, f->parentWidget()) << "the form owns its frames";
        }
    }

    // Registering again replaces the entry instead of adding a second one, so a single removal
    // below is enough to make the name unknown.
    registerPropFrame("ALPHA", makeBeta);
    EXPECT_EQ(&makeBeta, findPropFrame("alpha")) << "a name registered again takes the new constructor";
    EXPECT_TRUE(unregisterPropFrame("Alpha"));
    EXPECT_EQ(nullptr, findPropFrame("alpha"));
    EXPECT_FALSE(unregisterPropFrame("alpha"));
}
