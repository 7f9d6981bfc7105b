/* The algorithm provider's types as the forwarders take them: status, context handle and the DSTU
   4145 number, point and parameter records, all the provider's own. Valid C. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algprov/csp_status.h>
#include <algprov/csp_types.h>
#include <algprov/dstu4145_records.h>
