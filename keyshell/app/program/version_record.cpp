// The viewer program's own version record, with the numbers the build gives, read by its About
// box as the libraries' records are.
#include <platform/version_info.h>

// clang-format off

#ifndef KVO_VERSION_MAJOR
#define KVO_VERSION_MAJOR 0
#define KVO_VERSION_MINOR 0
#define KVO_VERSION_PATCH 0
#endif
#ifndef KVO_VERSION_BUILD
#define KVO_VERSION_BUILD 0
#endif

#define KVO_STR2(x) #x
#define KVO_STR(x) KVO_STR2(x)

// File type 1: an application.
KVO_MODULE_VERSION_RECORD(KVO_VERSION_MAJOR, KVO_VERSION_MINOR, KVO_VERSION_PATCH, KVO_VERSION_BUILD, 1u,
                          "FileDescription\0Key container viewer\0"
                          "FileVersion\0" KVO_STR(KVO_VERSION_MAJOR) "." KVO_STR(KVO_VERSION_MINOR) "." KVO_STR(
                              KVO_VERSION_PATCH) "." KVO_STR(KVO_VERSION_BUILD) "\0"
                          "InternalName\0keyshell\0"
                          "OriginalFilename\0keyshell\0"
                          "ProductName\0kvo\0");
