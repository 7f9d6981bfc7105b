// The command-line container path, set once by the start-up and read by the container dialog.
#include "app/startup_container.h"

namespace {

TCString& pathRef()
{
    static TCString path;
    return path;
}

} // namespace

const TCString& commandLineContainerPath()
{
    return pathRef();
}

void setCommandLineContainerPath(const TCString& path)
{
    pathRef() = path;
}
