// keyshell, the key-container viewer: checks that a display is there before Qt would abort
// without one, makes the process-wide settings and runs the entry.
#include <app/shell/viewer_entry.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (!displayAvailable()) {
        std::fprintf(stderr, "%s\n", noDisplayLine());
        return 1;
    }
    initViewerStatics();
    return WinMain(argc, argv);
}
