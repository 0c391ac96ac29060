/*
 * Prints the failure and any detail to stderr, then aborts the process.
 */
#include "FuzzInput.h"

#include <cstdio>
#include <cstdlib>

void fuzzFailure(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "FUZZ FAILURE: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}
