// The viewer program's own version record, with the numbers the build gives, read by its About
// box as the libraries' records are.
#include <platform/version_info.h>

// File type 1: an application.
KVO_SYSTEM_VERSION_RECORD(1u, "Key container viewer", "keyshell", "keyshell");
