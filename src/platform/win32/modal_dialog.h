// The win32 backend's dialogs: templates built in memory and run modally by a loop of our
// own, as the framework's DoModal runs its dialogs (a modeless dialog window; every message
// first to a pre-translation, then to the dialog manager; the owner left disabled when its
// program disabled it). The dialog of controls of a session (RunSessionDialog) and the
// selection dialogs (select_dialog.h) are made this way. Internal to the platform library,
// Windows only.
//
// Errors: RunSessionDialog rethrows what a handler threw (the dialog closed first), and throws
// std::runtime_error when the window cannot be made.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/transcript.h"
#include "platform/ui.h"
#include "platform/win32/windows_api.h"

namespace platform::win32 {

// Constants that windows_api.h leaves undefined because the framework layer uses their names.
inline constexpr UINT kInitDialog = 0x0110;
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
// What a dialog procedure answers: handled, or left to the dialog manager.
inline constexpr INT_PTR kHandled = 1;
inline constexpr INT_PTR kNotHandled = 0;
inline constexpr DWORD kStyleTabStop = 0x00010000;
inline constexpr DWORD kStyleBorder = 0x00800000;

// The predefined window classes of a dialog template.
inline constexpr WORD kClassButton = 0x0080;
inline constexpr WORD kClassEdit = 0x0081;
inline constexpr WORD kClassStatic = 0x0082;

// The popup of a modal dialog with a caption and a system menu.
inline constexpr DWORD kDialogStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

// An in-memory dialog template (DLGTEMPLATE and its DLGITEMTEMPLATEs), built word by word:
// the dialog's style, number of items, size in dialog units, caption and font, then its items.
class TemplateBuilder {
public:
    TemplateBuilder(DWORD style, int count, int cx, int cy, std::string_view caption,
                    int point_size, std::string_view font);

    // An item of a predefined class (kClassButton, ...) or of a class by name.
    void Item(DWORD style, int x, int y, int cx, int cy, int id, WORD class_atom,
              std::string_view text);
    void Item(DWORD style, int x, int y, int cx, int cy, int id, std::string_view class_name,
              std::string_view text);

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

private:
    void ItemHeader(DWORD style, int x, int y, int cx, int cy, int id);
    void Finish(std::string_view text);
    void Word(WORD word) { words_.push_back(word); }
    void Dword(DWORD value);
    void Text(std::string_view utf8);

    std::vector<WORD> words_;
};

// Makes a dialog from its template as a modeless window (shown by RunModal).
HWND MakeDialog(const TemplateBuilder& dialog, HWND owner, DLGPROC proc, void* data);

// Runs a dialog made by MakeDialog modally until done, as the framework's modal loop does:
// each message goes first to pre_translate (true: consumed), then to the dialog manager. The
// owner is disabled while the dialog runs and enabled again only when this disabled it, so an
// owner that its program disabled stays disabled. The window is destroyed at the end.
void RunModal(HWND window, HWND owner, const bool& done,
              const std::function<bool(const MSG&)>& pre_translate);

// Runs the session's dialog of controls as a real modal dialog built from its template: the
// handlers stay the session's and see what the user did (keys as PreTranslateMessage sees
// them, clicks, the edits' typed text, focus moves); every event is written to transcript.
void RunSessionDialog(DialogSession& session, Transcript& transcript);

}  // namespace platform::win32
