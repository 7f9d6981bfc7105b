// The offscreen screens of the viewer on the demonstration container.
#pragma once

#include <string>

/// Opens the container with its password in the viewer's main window (its own start-up check and
/// open dialog, answered here) and saves main-summary.png, main-tree.png, certificate-view.png and
/// about-box.png in folder (made 0700), printing each path. 0, or 1 when a step fails.
int renderScreens(const std::string& folder, const std::string& container, const std::string& password);
