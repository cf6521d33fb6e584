// Named markers on Windows: named mutexes of the session. The kernel releases a mutex with
// the last handle to it, so a marker vanishes when its holder ends in any way.
#include "platform/named_marker.h"

#include <cstdint>
#include <string>
#include <utility>

#include "platform/win32/windows_api.h"

namespace platform {
namespace {

constexpr std::size_t kMaxNameBytes = 80;

bool UsableName(std::string_view name) {
    // '\\' would name a namespace of the system's; '/' is refused as on Linux.
    return !name.empty() && name.size() <= kMaxNameBytes &&
           name.find_first_of(std::string_view("\0/\\", 3)) == std::string_view::npos;
}

// Kernel handles are 32-bit values on 64-bit Windows too (sign-extended to a pointer), so the
// marker keeps its handle in the descriptor slot the Linux marker uses.
int FromHandle(HANDLE handle) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle));
}

HANDLE ToHandle(int value) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(value));
}

}  // namespace

bool NamedMarker::Open(std::string_view name) {
    if (!UsableName(name)) {
        return false;
    }
    const std::string text(name);
    const HANDLE mutex = ::OpenMutexA(SYNCHRONIZE, 0, text.c_str());
    if (mutex != nullptr) {
        ::CloseHandle(mutex);
        return true;
    }
    // Access denied: held with rights we lack; invalid handle: the name is held by an object
    // of another kind (a file mapping of the bookkeeping product, say).
    const DWORD error = ::GetLastError();
    return error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE;
}

NamedMarker NamedMarker::Create(std::string_view name, MarkerRefusal* refusal) {
    MarkerRefusal ignored;
    MarkerRefusal& why = refusal != nullptr ? *refusal : ignored;
    why = MarkerRefusal::Unavailable;
    if (!UsableName(name)) {
        return NamedMarker();
    }
    const std::string text(name);
    const HANDLE mutex = ::CreateMutexA(nullptr, 0, text.c_str());
    if (mutex == nullptr) {
        // Access denied: a holder with rights we lack; invalid handle: an object of another
        // kind holds the name. Either way the name is taken.
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_HANDLE) {
            why = MarkerRefusal::HeldAlready;
        }
        return NamedMarker();
    }
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);  // someone holds it already
        why = MarkerRefusal::HeldAlready;
        return NamedMarker();
    }
    why = MarkerRefusal::None;
    return NamedMarker(FromHandle(mutex));
}

void NamedMarker::Close() {
    if (fd_ >= 0) {
        ::CloseHandle(ToHandle(fd_));
        fd_ = -1;
    }
}

}  // namespace platform
