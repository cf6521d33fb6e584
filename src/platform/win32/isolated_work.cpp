// Isolated work on Windows: without fork the work runs in the program itself; a failure of
// memory is caught and reported as the work's failure.
#include "platform/isolated_work.h"

#include <new>

namespace platform {

IsolatedResult RunIsolated(const std::function<std::string()>& work) {
    IsolatedResult result;
    try {
        result.answer = work();
        result.finished = true;
    } catch (const std::bad_alloc&) {
        result.failure = "out of memory";
    } catch (...) {
        result.failure = "the work failed";
    }
    return result;
}

}  // namespace platform
