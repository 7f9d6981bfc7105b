// The container named on the viewer's command line, which the first container dialog offers.
#pragma once

#include <baselib/TCString.h>

/// The command-line container path (system text); empty when none was given.
const TCString& commandLineContainerPath();
void setCommandLineContainerPath(const TCString& path);
