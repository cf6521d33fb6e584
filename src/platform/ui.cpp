#include "platform/ui.h"

#include <new>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/transcript.h"
#include "platform/ui_script.h"
#include "platform/ui_terminal.h"
#ifdef _WIN32
#include "platform/win32/ui_win32.h"
#endif

namespace platform {
namespace {

// The installed user interface. This is deliberately the program's one process-wide object:
// it stands in for the window system, which is one per process too, and every message box
// and progress window of every layer goes through it. Its storage is never destroyed, so
// destructors of other static objects that run at exit can still show a message.
std::unique_ptr<Ui>& Installed() {
    union Slot {
        Slot() : ui() {}
        ~Slot() {}  // intentionally leaves ui alive until the process ends
        std::unique_ptr<Ui> ui;
    };
    static Slot slot;
    return slot.ui;
}

}  // namespace

void Ui::RunDialog(DialogSession& dialog) {
    dialog.Start(kNoWindow, 0, 0);
    while (!dialog.Ended()) {
        dialog.Dispatch(ShowDialog(dialog.View()));
    }
}

DialogEvent Ui::ShowDialog(const DialogView&) {
    return {};
}

SaveFileAnswer Ui::ShowSaveFile(const SaveFileRequest&) {
    return {};
}

Ui& CurrentUi() {
    std::unique_ptr<Ui>& ui = Installed();
    if (!ui) {
        ui = MakeUiFromEnvironment();
    }
    return *ui;
}

std::unique_ptr<Ui> InstallUi(std::unique_ptr<Ui> ui) {
    return std::exchange(Installed(), std::move(ui));
}

std::unique_ptr<Ui> MakeUiFromEnvironment() {
    const std::string backend = GetEnv("KAVHJN_UI").value_or("");
#ifdef _WIN32
    // The real dialogs unless another backend is asked for.
    const bool native = backend.empty() || backend == "win32";
    if (!native && backend != "console" && backend != "script") {
        throw UiScriptError("KAVHJN_UI=" + backend +
                            " names no user interface (win32, console or script)");
    }
#else
    if (!backend.empty() && backend != "console" && backend != "script") {
        throw UiScriptError("KAVHJN_UI=" + backend +
                            " names no user interface (console or script)");
    }
#endif
    Transcript transcript;
    if (const std::optional<std::string> path = GetEnvNonEmpty("KAVHJN_TRANSCRIPT")) {
        transcript = Transcript::Open(*path);
    }
    if (backend == "script") {
        const std::optional<std::string> script = GetEnvNonEmpty("KAVHJN_SCRIPT");
        if (!script) {
            throw UiScriptError("KAVHJN_UI=script needs the answers file in KAVHJN_SCRIPT");
        }
        return std::make_unique<ScriptUi>(ScriptAnswers::FromFile(*script), std::move(transcript));
    }
#ifdef _WIN32
    if (native) {
        return MakeWin32Ui(std::move(transcript));
    }
#endif
    return MakeTerminalUi(std::move(transcript));
}

}  // namespace platform
