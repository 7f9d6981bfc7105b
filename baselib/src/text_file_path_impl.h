// Text-file access of the string lists.
#pragma once

#include <string>

/// The OS form (UTF-8) of a path given in the system's code page.
std::string osPath(const char* path);
