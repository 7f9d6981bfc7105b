/* The C client's calls, run from a test. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* 0 when every call answered as a C client expects; else a bit per wrong answer. envelope: the DER
   of a signed envelope, size bytes. */
int cClientCalls(const unsigned char* envelope, long size);

#ifdef __cplusplus
}
#endif
