// The certificate database record that PKI objects fill: the client API owns it.
#pragma once

#include <pkiapi/TKvoDBDescriptor.h>
