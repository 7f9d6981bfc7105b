// keyshell-demo: makes the demonstration container on its first run and names it with its
// password (a former one it replaces is kept under a name of its own, which it names too); with
// --screens DIR it renders the viewer's windows on the demo container offscreen and saves them as
// PNG files in DIR. With --key-change it makes and names instead the container whose certificates
// end within two weeks, on which the viewer offers a planned key change after the open.
#include "demo_container.h"
#include "demo_screens.h"

#include <app/shell/viewer_entry.h>

#include <QtWidgets/QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    const char* screens = nullptr;
    bool keyChange = false;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        if (std::strcmp(argv[i], "--screens") == 0 && i + 1 < argc) {
            screens = argv[++i];
        } else if (std::strcmp(argv[i], "--key-change") == 0) {
            keyChange = true;
        } else {
            usage = true;
        }
    }
    // The screens are taken on the standard container: on the other one the viewer stops at its
    // key-change question.
    if (usage || (keyChange && screens != nullptr)) {
        std::fprintf(stderr, "usage: keyshell-demo [--screens DIR | --key-change]\n");
        return 2;
    }
    DemoContainer demo;
    if (!ensureDemoContainer(&demo, keyChange ? DemoKind::KeyChange : DemoKind::Standard)) {
        return 1;
    }
    if (!demo.keptPath.empty()) {
        std::printf("Former demo container kept as: %s\n", demo.keptPath.c_str());
        if (demo.keptPasswordOpens) {
            std::printf("Kept because this build makes another demo container; the password stored for it "
                        "still opens it.\n");
            std::printf("Its password file kept as: %s\n", demo.keptPasswordPath.c_str());
        } else {
            // The user changed it: the password file holds the demo's first password, which the
            // user must not take for the one that opens it.
            if (demo.keptPasswordPath.empty()) {
                std::printf("Kept because no password is stored for it: it opens with the password you "
                            "gave it.\n");
            } else {
                std::printf("Kept because the password stored for it no longer opens it: it opens with the "
                            "password you gave it.\n");
                std::printf("Its former password file kept as: %s (that password no longer opens it)\n",
                            demo.keptPasswordPath.c_str());
            }
        }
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
