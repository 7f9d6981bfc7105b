// keyshell-demo: makes the demonstration container on its first run and names it with its
// password; with --screens DIR it renders the viewer's windows on the demo container offscreen and
// saves them as PNG files in DIR.
#include "demo_container.h"
#include "demo_screens.h"

#include <app/viewer_entry.h>

#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* screens = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--screens") == 0 && i + 1 < argc) {
            screens = argv[++i];
        } else {
            std::fprintf(stderr, "usage: keyshell-demo [--screens DIR]\n");
            return 2;
        }
    }
    DemoContainer demo;
    if (!ensureDemoContainer(&demo)) {
        return 1;
    }
    std::printf("Demo container: %s\nPassword: %s\n", demo.path.c_str(), demo.password.c_str());
    std::fflush(stdout);
    if (screens == nullptr) {
        return 0;
    }
    // The screens need no display: Qt's offscreen platform renders them.
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    initViewerStatics();
    QApplication app(argc, argv);
    return renderScreens(screens, demo.path, demo.password);
}
