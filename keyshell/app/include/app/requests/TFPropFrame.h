// Property frames: pages a certificate profile adds to the request parameters editor, made by
// constructors registered by name in a process-wide registry (the viewer itself registers none).
#pragma once

#include <baselib/TCString.h>

#include <QtCore/QString>
#include <QtWidgets/QFrame>

#include <vector>

class TCRequestParamMaker;

/// Base of a property frame. What it shows is its registrant's business.
class TFPropFrame : public QFrame
{
public:
    explicit TFPropFrame(QWidget* owner) : QFrame(owner) {}
    ~TFPropFrame() override = default;

    /// The caption of the frame's page (the window title unless a frame names its own).
    virtual QString caption() const { return windowTitle(); }
    /// Told the maker once the frame is placed on its page.
    virtual void placed(TCRequestParamMaker& maker) { static_cast<void>(maker); }
    /// Whether the frame's values are acceptable for the maker; false keeps the editor open.
    virtual bool accepts(TCRequestParamMaker& maker)
    {
        static_cast<void>(maker);
        return true;
    }
};

/// Makes a frame with owner as its parent (the owner frees it); null when it cannot.
using TFPropFrmConstructor = TFPropFrame* (*)(QWidget* owner);

/// One registry record: the frame's name and its constructor.
struct TFPropFrmConctructorRec
{
    TCString name;
    TFPropFrmConstructor create = nullptr;
};

/// Registers the constructor under name (null or empty: nothing); a name already registered,
/// compared without case, gets the new constructor.
void registerPropFrame(const char* name, TFPropFrmConstructor create);
/// Removes the constructor of name; false when none is registered.
bool unregisterPropFrame(const char* name);
/// The constructor registered under name, compared without case; null when none.
TFPropFrmConstructor findPropFrame(const char* name);
/// A frame for each name of the comma-separated list (names trimmed) that has a constructor,
/// in list order, each a child of owner; unknown names are skipped.
std::vector<TFPropFrame*> createPropFrames(const char* names, QWidget* owner);
