// The system calls under OutputFile, one implementation per system (posix/output_file.cpp,
// win32/output_file.cpp); the buffering, the naming of the temporary file and the choice of
// leftovers are shared (output_file_shared.cpp). Internal to the platform library.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/output_file.h"

namespace platform::output_os {

// The first bytes of a file name, at most max_bytes, not ending inside a character.
std::string NameStem(std::string_view name, std::size_t max_bytes);

// Why target cannot be replaced (a folder, a device, a read-only file), else ok; a missing
// target is ok. *keep is what the new file takes over from an existing target (Linux: its
// permission bits; Windows: its attributes), -1 when nothing.
FileResult CheckTarget(const std::string& target, int* keep);

// The names in folder; empty when it cannot be read.
std::vector<std::string> FolderNames(const std::string& folder);

// Removes the temporary file at path unless its writer is still alive and holds it.
void RemoveIfUnheld(const std::string& path);

// Creates the temporary file at path, held for this writer until Replace or Discard, and
// closed to every other user while it is written (Linux: mode 0600; Windows: shared with
// nobody); keep (from CheckTarget) is what Replace gives the complete file, and what of it the
// system applies at creation (Windows: the attributes). The descriptor; -1 when the name is
// taken (*taken set) or on a failure (*error: the kind and reason, naming folder or target).
int CreateHeld(const std::string& path, const std::string& folder, const std::string& target,
               int keep, bool* taken, FileResult* error);

// Writes all bytes; false with *kind and *reason on a failure.
bool WriteAll(int fd, const char* data, std::size_t size, FileError* kind, std::string* reason);

// Starts the bytes from..to of the file on their way to the disk without waiting, and waits
// for those of earlier (earlier_from..from), so that no more than two stretches wait for the
// final sync. Only a hint: failures are met by the sync of Replace. Nothing where the system
// has no such call.
void Writeback(int fd, std::int64_t earlier_from, std::int64_t from, std::int64_t to);

// Gives the complete file what it keeps of the target (Linux: its permission bits, else those
// of a new file, 0666 less the umask), makes the data last and puts the temporary file in the
// target's place, then makes the replacement last (an ok result with a note when that last
// step fails). fd is closed in every case; on a failure before the replacement the temporary
// file is removed and the target stays as it was.
FileResult Replace(int fd, const std::string& temp, const std::string& target,
                   const std::string& folder, int keep);

// Removes the temporary file and closes fd.
void Discard(int fd, const std::string& temp);

}  // namespace platform::output_os
