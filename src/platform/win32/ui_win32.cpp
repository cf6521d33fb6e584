// The win32 backend: message boxes, and the dialogs and the progress window of win32/ shown
// for the interface's requests, each interaction written to the transcript.
#include "platform/win32/ui_win32.h"

#include <string>
#include <string_view>
#include <utility>

#include "platform/win32/modal_dialog.h"
#include "platform/win32/progress_window.h"
#include "platform/win32/save_dialog.h"
#include "platform/win32/select_dialog.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_api.h"

#include <commctrl.h>

namespace platform {
namespace {

using win32::Ansi;
using win32::OwnerWindow;

// --- message boxes -------------------------------------------------------------------------

// The owner a message box is given. A box owned by a disabled window (the launching program's,
// which the program keeps disabled for the whole run) is owned through a hidden window of ours
// over it: the system enables a box's owner again when the box closes, and only our own window
// may be enabled that way. The box still stays above the launching window, as its owner's.
class BoxOwner {
public:
    explicit BoxOwner(HWND owner) : owner_(owner) {
        if (owner_ == nullptr || ::IsWindowEnabled(owner_) != 0) {
            return;
        }
        RECT place{};
        ::GetWindowRect(owner_, &place);
        stand_in_ = ::CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, place.left,
                                      place.top, place.right - place.left, place.bottom - place.top,
                                      owner_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    }
    ~BoxOwner() {
        if (stand_in_ != nullptr) {
            ::DestroyWindow(stand_in_);
        }
    }
    BoxOwner(const BoxOwner&) = delete;
    BoxOwner& operator=(const BoxOwner&) = delete;

    HWND get() const { return stand_in_ != nullptr ? stand_in_ : owner_; }

private:
    HWND owner_;
    HWND stand_in_ = nullptr;
};

// --- the backend --------------------------------------------------------------------------

class Win32Ui final : public Ui {
public:
    explicit Win32Ui(Transcript transcript) : transcript_(std::move(transcript)) {
        INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&controls);
    }

    MbAnswer ShowMessageBox(const MessageBoxRequest& request) override {
        UINT style = request.buttons == MbButtons::YesNo ? MB_YESNO : MB_OK;
        if (request.icon == MbIcon::Exclamation) {
            style |= MB_ICONEXCLAMATION;
        } else if (request.icon == MbIcon::Information) {
            style |= MB_ICONINFORMATION;
        }
        const BoxOwner owner(OwnerWindow(request.owner));
        const int chosen = ::MessageBoxA(owner.get(), Ansi(request.text).c_str(),
                                         Ansi(request.caption).c_str(), style);
        MbAnswer answer = MbAnswer::Ok;
        if (request.buttons == MbButtons::YesNo) {
            answer = chosen == IDYES ? MbAnswer::Yes : MbAnswer::No;
        }
        JsonLine record = MessageRecord(request);
        transcript_.Append(record.String("answer", AnswerWord(answer)));
        return answer;
    }

    void ShowProgress(const ProgressState& state) override {
        transcript_.Append(ProgressRecord(state));
        progress_.Show(state);
    }

    SelectAnswer ShowSelect(const SelectRequest& request) override {
        const SelectAnswer answer = win32::RunSelectDialog(request);
        JsonLine record = SelectRecord(request);
        transcript_.Append(record.String("answer", SelectAnswerWord(request, answer)));
        return answer;
    }

    void RunDialog(DialogSession& dialog) override { win32::RunSessionDialog(dialog, transcript_); }

    bool SaveFileAsksBeforeCreating() const override { return true; }

    SaveFileAnswer ShowSaveFile(const SaveFileRequest& request) override {
        const SaveFileAnswer answer = win32::RunSaveDialog(request);
        JsonLine record = SaveFileRecord(request);
        transcript_.Append(record.String("answer", SaveFileAnswerWord(answer)));
        return answer;
    }

    ScreenSize GetScreenSize() const override {
        return {::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    }

private:
    Transcript transcript_;
    win32::ProgressWindow progress_;
};

}  // namespace

std::unique_ptr<Ui> MakeWin32Ui(Transcript transcript) {
    return std::make_unique<Win32Ui>(std::move(transcript));
}

}  // namespace platform
