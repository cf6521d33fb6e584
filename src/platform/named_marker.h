// Named markers: system-wide flags of this user that say "a program holding this name is
// running" (the named file mappings of the Windows program, which hold no data). A marker is
// a lock on the file "marker-<name>" in the user's private runtime folder (PrivateRuntimeFolder
// in files.h): the kernel drops the lock when its holder closes it or ends in any way, also
// when killed, and no other user can enter the folder to take or block it. The file itself
// stays behind, unlocked, which counts as no marker; a holder may remove it before giving the
// marker up (a lock taken on a file no longer at its name is never taken for the marker).
// The lock is not inherited across exec; a fork child without exec shares the hold.
//
// Errors: Create returns a null marker when the name is empty, too long (more than 80 bytes)
// or holds a NUL or '/', when another holder (in this or another process) has it, or when the
// private folder or its file cannot be had; Open answers false in those cases too.
#pragma once

#include <string_view>
#include <utility>

namespace platform {

// Why Create gave a null marker.
enum class MarkerRefusal {
    None,         // it did not: the marker is held
    HeldAlready,  // another holder has it (in this or another process)
    Unavailable,  // the name is unusable or no marker can be made
};

class NamedMarker {
public:
    // Whether a live process of this user holds a marker of that name. Does not disturb
    // the holder, nor a process taking it at the same moment.
    static bool Open(std::string_view name);

    // Takes the marker of that name and holds it until Close or destruction. A null marker
    // (operator bool false) when it cannot be had; a second holder is refused. Taking is the
    // test: of two processes that try at once, exactly one holds it and the other is told
    // HeldAlready in *refusal (when given).
    static NamedMarker Create(std::string_view name, MarkerRefusal* refusal = nullptr);

    NamedMarker() = default;  // a null marker
    NamedMarker(NamedMarker&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    NamedMarker& operator=(NamedMarker&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    NamedMarker(const NamedMarker&) = delete;
    NamedMarker& operator=(const NamedMarker&) = delete;
    ~NamedMarker() { Close(); }

    // True while the marker is held.
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the marker up; the object is null afterwards. Closing a null marker does nothing.
    void Close();

private:
    explicit NamedMarker(int fd) : fd_(fd) {}

    int fd_ = -1;
};

}  // namespace platform
