// The folder checks of the output path: whether the folder's drive is ready and whether the
// folder can be entered. Native (POSIX) form: a drive is the file system that holds the
// folder, and entering a folder changes the current directory for the test only — the
// directory current before is restored at once (the rest of the run reads files relative to
// it), and again when the object goes away.
//
// Errors: the results say it; nothing throws.
#pragma once

#include <string>
#include <string_view>

namespace dialog {

class DirOpe {
public:
    DirOpe();
    ~DirOpe();
    DirOpe(const DirOpe&) = delete;
    DirOpe& operator=(const DirOpe&) = delete;

    // -1 when the folder text is no absolute folder (empty, or not starting with '/');
    // 0 when the drive is not ready (the file system that holds the folder's nearest
    // existing parent cannot be examined); 1 otherwise.
    int CheckDrive(std::string_view folder) const;

    // 1 when the folder exists and can be entered, 0 otherwise; the current directory is the
    // one of before in both cases.
    int change(std::string_view folder);

private:
    std::string start_dir_;  // the current directory when the object was made
};

}  // namespace dialog
