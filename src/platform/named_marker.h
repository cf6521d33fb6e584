// Named markers: system-wide flags of this user that say "a program holding this name is
// running" (the named file mappings of the Windows program, which hold no data). A marker is
// an abstract-namespace Unix socket named "kavmarker-<uid>-<name>", so it vanishes when its
// holder closes it or ends in any way, also when killed, and needs no file to clean up.
// The socket is not inherited across exec; a fork child without exec shares the hold.
//
// Errors: Create returns a null marker when the name is empty or too long (more than 80
// bytes), when another holder (in this or another process) has it, or when no socket can be
// made; Open answers false in those cases too.
#pragma once

#include <string_view>

namespace platform {

class NamedMarker {
public:
    // Whether a live process of this user holds a marker of that name. Does not disturb
    // the holder.
    static bool Open(std::string_view name);

    // Takes the marker of that name and holds it until Close or destruction. A null marker
    // (operator bool false) when it cannot be had; a second holder is refused.
    static NamedMarker Create(std::string_view name);

    NamedMarker() = default;  // a null marker
    NamedMarker(NamedMarker&& other) noexcept;
    NamedMarker& operator=(NamedMarker&& other) noexcept;
    NamedMarker(const NamedMarker&) = delete;
    NamedMarker& operator=(const NamedMarker&) = delete;
    ~NamedMarker();

    // True while the marker is held.
    explicit operator bool() const { return fd_ >= 0; }

    // Gives the marker up; the object is null afterwards. Closing a null marker does nothing.
    void Close();

private:
    explicit NamedMarker(int fd) : fd_(fd) {}

    int fd_ = -1;
};

}  // namespace platform
