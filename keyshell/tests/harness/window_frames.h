// Window frames as a desktop's window manager gives them, on the tests' virtual display, which has
// no window manager: frame extents announced, and each window shown framed only after it is on
// the screen, as a window manager reports a new window's frame some time after mapping it.
#pragma once

#include <QtCore/QMargins>
#include <QtCore/QObject>

namespace kstest {

/// While it lives, each top-level window shown on an X server gets frame, reported shortly after
/// it is shown. Does nothing on other platforms, which know their windows' frames themselves.
class WindowFrames : public QObject
{
public:
    explicit WindowFrames(QMargins frame);
    ~WindowFrames() override;
    WindowFrames(const WindowFrames&) = delete;
    WindowFrames& operator=(const WindowFrames&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QMargins frame_;
    bool active_ = false;
};

} // namespace kstest
