// The output-file chooser of the conditions dialog: the start name and file type of the
// save-file dialog, the completion of the name chosen in it, and the tests that an entered
// output path must pass (folder part, file-name part). The rules are written once for both
// path forms: native POSIX paths (UTF-8, '/', case-sensitive) and Windows paths (CP932, '\',
// drive colons, case-insensitive, the double-byte rule: a 0x5C that is the second byte of a
// Shift_JIS character is no separator).
//
// Errors: none; the functions are pure. RunSaveFileDialog reports a cancelled dialog as -1.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dialog.h"
#include "platform/files.h"
#include "platform/window.h"

namespace dialog {

struct PathRules {
    char separator = '/';
    bool drive_colon = false;    // a ':' ends a drive name (Windows)
    bool cp932 = false;          // paths are Shift_JIS bytes
    bool case_sensitive = true;  // the file system tells upper and lower case apart
};

inline constexpr PathRules kPosixPaths{'/', false, false, true};
inline constexpr PathRules kWindowsPaths{'\\', true, true, false};
// The rules of this system's paths.
inline constexpr PathRules kNativePaths =
    platform::kWindowsNativePaths ? kWindowsPaths : kPosixPaths;

// The name the save-file dialog proposes and the file type it presets (1 XML, 2 all files).
struct BrowseStart {
    std::string name;
    int filter_index = 1;
};

// From the edit's path: empty -> default_name, XML; ending in a separator (or ':' on Windows;
// a plain byte test) -> path and default_name, XML; ending in '.' -> default_name, XML;
// otherwise the path itself, XML when its upper-case form holds ".XML", else all files.
// Windows proposes the upper-case form (double-byte aware); a case-sensitive system proposes
// the path as it is, since another case would name another file.
BrowseStart MakeBrowseStart(std::string_view path, std::string_view default_name,
                            const PathRules& rules);

// ASCII letters in upper case; with cp932 the double-byte characters are left whole.
std::string UpperCasePath(std::string_view path, bool cp932);

// The chosen name completed: ".xml" appended when it holds no '.', "xml" when it ends in '.',
// else unchanged (a '.' in a folder name counts).
std::string CompleteChosenName(std::string chosen);

// True when the entry is empty or half-width blanks only.
bool IsBlankEntry(std::string_view entry);

// The entry up to and with its last separator that is a byte of its own (with cp932, not the
// second byte of a double-byte character); without one, its first character alone.
std::string FolderPart(std::string_view entry, const PathRules& rules);

// The file-name test: the entry holds a '.', and after its first character neither a '*'
// nor a separator followed by '.'. With cp932 the separator must be a byte of its own, so a
// name like 表.xml (0x95 0x5C '.') is not taken for "\.".
bool FileNameAcceptable(std::string_view entry, const PathRules& rules);

// The save-file dialog's hook: on its initialisation message it sets the folder label
// (control 1091) to "ファイルの場所(&I)" and returns 1; every other message returns 0.
int SaveDlgHookProc(platform::SaveDialogWindow* window, unsigned message, std::intptr_t wparam,
                    std::intptr_t lparam);

inline constexpr const char* kSaveDialogTitle = "保存ファイルを指定";
inline constexpr const char* kFolderLabel = "ファイルの場所(&I)";

// Runs the save-file dialog for path (owned by owner) with the start name and file type of
// MakeBrowseStart, showing initial_dir when the start name has no folder; a new name is
// confirmed first (the create prompt). 0 and path holding the chosen, completed name; -1 when
// cancelled (path unchanged).
int RunSaveFileDialog(platform::Hwnd owner, std::string* path, std::string_view default_name,
                      std::string_view initial_dir, const PathRules& rules = kNativePaths);

}  // namespace dialog
