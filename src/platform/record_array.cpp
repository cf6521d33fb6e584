/*
 * Prints the failed list operation with its position and count, then aborts, so control never
 * returns to the list.
 */
#include "platform/record_array.h"

#include <cstdio>
#include <cstdlib>

namespace platform {

void ListPositionError(const char* operation, std::ptrdiff_t position, std::size_t count) {
    std::fprintf(stderr, "internal error: list %s at position %td, but the list holds %zu\n",
                 operation, position, count);
    std::fflush(stderr);
    std::abort();
}

}  // namespace platform
