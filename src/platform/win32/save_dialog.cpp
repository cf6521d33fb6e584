/*
 * Runs the ANSI save dialog for a UTF-8 request and brings the chosen path back as UTF-8.
 * OPENFILENAMEA holds only pointers, so the converted texts and the path buffer are locals of
 * RunSaveDialog that live until GetSaveFileNameA returns. The label reaches SaveDialogHook the
 * same way, as an address in lCustData, and only when the request's flags enable the hook.
 */
#include "platform/win32/save_dialog.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

#include <commdlg.h>

namespace platform::win32 {
namespace {

constexpr UINT kInitDialog = 0x0110;
constexpr DWORD kOfnEnableHook = 0x00000020;

// Sets the folder label of the dialog (its parent) to the text lCustData points at.
UINT_PTR CALLBACK SaveDialogHook(HWND window, UINT message, WPARAM, LPARAM lparam) {
    if (message != kInitDialog) {
        return 0;
    }
    const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lparam);
    const auto* label = reinterpret_cast<const std::string*>(ofn->lCustData);
    if (label != nullptr && !label->empty()) {
        ::SendMessageA(::GetParent(window), CDM_SETCONTROLTEXT, 1091,
                       reinterpret_cast<LPARAM>(label->c_str()));
    }
    return 1;
}

}  // namespace

SaveFileAnswer RunSaveDialog(const SaveFileRequest& request) {
    std::string filter;
    for (const FileFilter& type : request.filters) {
        // Each filter adds its label and pattern, both ended by a null; the extra null after the
        // loop ends the whole list. The nulls are added as characters because a string literal
        // would stop at them.
        filter += Ansi(type.label) + '\0' + Ansi(type.pattern) + '\0';
    }
    filter += '\0';
    // At least one byte, so that size - 1 below cannot wrap. With max_file 260, at most 259 bytes
    // of the start name are copied and the last null stays.
    const std::size_t size = request.max_file > 0 ? request.max_file : 1;
    std::vector<char> file(size, '\0');
    const std::string start = Ansi(request.file_name);
    start.copy(file.data(), std::min(start.size(), size - 1));
    const std::string title = Ansi(request.title);
    const std::string label = Ansi(request.folder_label);
    // The folder shown for a start name without one (the documents folder).
    const std::string folder = Ansi(request.folder);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = OwnerWindow(request.owner);
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = static_cast<DWORD>(request.filter_index);
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(size);
    ofn.lpstrTitle = title.c_str();
    ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    ofn.Flags = request.flags;
    if ((request.flags & kOfnEnableHook) != 0) {
        ofn.lpfnHook = &SaveDialogHook;
        ofn.lCustData = reinterpret_cast<LPARAM>(&label);
    }
    SaveFileAnswer answer;
    answer.filter_index = request.filter_index;
    // A cancelled or failed dialog skips this block, so the answer keeps the request's filter
    // index.
    if (::GetSaveFileNameA(&ofn)) {
        answer.chosen = true;
        answer.path = FromAnsi(file.data());
        answer.filter_index = static_cast<int>(ofn.nFilterIndex);
    }
    return answer;
}

}  // namespace platform::win32
