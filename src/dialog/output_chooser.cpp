/*
 * Carries an output path through the save dialog and offers text checks on a typed entry.
 * RunSaveFileDialog turns the current path into a starting name and filter, shows the dialog, then
 * completes the extension of what was chosen. PathRules sets the separator, encoding and case
 * handling, so the same scans serve CP932 and UTF-8 paths.
 */
#include "dialog/output_chooser.h"

#include <vector>

#include "platform/text.h"

namespace dialog {
namespace {

// Position of the last separator of s that is a byte of its own; npos when none.
std::size_t LastSeparator(std::string_view s, const PathRules& rules) {
    // In CP932 the second byte of a character can equal a backslash, so such a byte must not count
    // as a separator.
    for (std::size_t i = s.size(); i-- > 0;) {
        if (s[i] == rules.separator && !(rules.cp932 && platform::IsSjisTrailAt(s, i))) {
            return i;
        }
    }
    return std::string_view::npos;
}

// The length in bytes of the first character of s.
std::size_t FirstCharLength(std::string_view s, const PathRules& rules) {
    if (s.empty()) {
        return 0;
    }
    if (rules.cp932) {
        return platform::IsSjisLeadAt(s, 0) ? 2 : 1;
    }
    const std::size_t length = platform::Utf8Prefix(s, 1).size();
    // Never 0 for non-empty text, even if no whole character is found.
    return length == 0 ? 1 : length;
}

}  // namespace

std::string UpperCasePath(std::string_view path, bool cp932) {
    std::string upper(path);
    for (std::size_t i = 0; i < upper.size(); ++i) {
        // A trail byte can fall in the range a to z; changing it would turn the character into
        // another, so it is skipped.
        if (cp932 && platform::IsSjisLeadAt(path, i)) {
            ++i;
        } else if (upper[i] >= 'a' && upper[i] <= 'z') {
            upper[i] = static_cast<char>(upper[i] - 'a' + 'A');
        }
    }
    return upper;
}

BrowseStart MakeBrowseStart(std::string_view path, std::string_view default_name,
                            const PathRules& rules) {
    if (path.empty()) {
        return {std::string(default_name), 1};
    }
    const char last = path.back();
    if (last == rules.separator || (rules.drive_colon && last == ':')) {
        return {std::string(path) + std::string(default_name), 1};
    }
    if (last == '.') {
        return {std::string(default_name), 1};
    }
    const std::string upper = UpperCasePath(path, rules.cp932);
    // Filter indexes count from 1: "/out/a.Xml" selects the *.xml filter, "/out/a.txt" the one for
    // all files.
    const int index = upper.find(".XML") != std::string::npos ? 1 : 2;
    return {rules.case_sensitive ? std::string(path) : upper, index};
}

std::string CompleteChosenName(std::string chosen) {
    // "out" and "out." both become "out.xml"; "out.txt" stays as it is.
    if (chosen.find('.') == std::string::npos) {
        chosen += ".xml";
    } else if (!chosen.empty() && chosen.back() == '.') {
        chosen += "xml";
    }
    return chosen;
}

bool IsBlankEntry(std::string_view entry) {
    return entry.find_first_not_of(' ') == std::string_view::npos;
}

std::string FolderPart(std::string_view entry, const PathRules& rules) {
    const std::size_t separator = LastSeparator(entry, rules);
    if (separator != std::string_view::npos) {
        return std::string(entry.substr(0, separator + 1));
    }
    // With no separator only the first character is returned: "a.xml" gives "a", while
    // "/out/a.xml" gives "/out/".
    return std::string(entry.substr(0, FirstCharLength(entry, rules)));
}

bool FileNameAcceptable(std::string_view entry, const PathRules& rules) {
    if (entry.find('.') == std::string_view::npos) {
        return false;
    }
    // Both scans below start after the first character, so "/.x" passes but "/a/.x" is refused.
    const std::size_t from = FirstCharLength(entry, rules);
    if (entry.find('*', from) != std::string_view::npos) {
        return false;
    }
    for (std::size_t i = from; i + 1 < entry.size(); ++i) {
        if (entry[i] == rules.separator && entry[i + 1] == '.' &&
            !(rules.cp932 && platform::IsSjisTrailAt(entry, i))) {
            return false;
        }
    }
    return true;
}

int SaveDlgHookProc(platform::SaveDialogWindow* window, unsigned message, std::intptr_t,
                    std::intptr_t) {
    if (message != platform::WM_INITDIALOG || window == nullptr) {
        return 0;
    }
    window->SetControlText(platform::kSaveDialogFolderLabel, kFolderLabel);
    return 1;
}

int RunSaveFileDialog(platform::Hwnd owner, std::string* path, std::string_view default_name,
                      std::string_view initial_dir, const PathRules& rules) {
    const BrowseStart start = MakeBrowseStart(*path, default_name, rules);
    platform::OPENFILENAME ofn;  // cleared for each use
    ofn.hwndOwner = owner;
    ofn.filters = {{"中間ファイル(*.xml)", "*.xml"}, {"全てのファイル(*.*)", "*.*"}};
    ofn.nFilterIndex = start.filter_index;
    ofn.file = start.name;
    ofn.nMaxFile = 256;
    ofn.title = kSaveDialogTitle;
    ofn.initial_dir = std::string(initial_dir);
    ofn.Flags = platform::OFN_EXPLORER | platform::OFN_CREATEPROMPT | platform::OFN_ENABLEHOOK |
                platform::OFN_NOCHANGEDIR | platform::OFN_HIDEREADONLY;
    ofn.lpfnHook = &SaveDlgHookProc;
    // On failure *path keeps its old text, since it is assigned only after the dialog succeeds.
    if (!platform::GetSaveFileName(&ofn)) {
        return -1;
    }
    *path = CompleteChosenName(ofn.file);
    return 0;
}

}  // namespace dialog
