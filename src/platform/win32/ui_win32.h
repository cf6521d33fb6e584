// The win32 backend: the user interface of the Windows build, on the system's own windows.
// Message boxes are MessageBoxA; a dialog of controls is a real dialog made from its template
// in memory and run modally as the framework's dialogs run (a modeless dialog window and a
// modal loop of our own, which hands each message to the dialog's PreTranslateMessage before
// the dialog manager, and which leaves an owner disabled by its program disabled when it
// ends); the save-file dialog is
// GetSaveFileNameA with the request's flags and a hook that sets the folder label; the
// progress window is a window with a common-controls progress bar; the data-set selection
// dialogs are list dialogs. Texts arrive as UTF-8 and are shown in the ANSI code page (932 on
// a Japanese system). Every interaction is written to the transcript as by the other
// backends; a dialog of controls writes one line for each thing the user did in it.
//
// Owners: a request's owner handle is a real window handle; one that names no window (a stale
// handle) leaves the window without an owner, as Windows would.
// Errors: an exception thrown by a dialog's handler closes the dialog and is rethrown from
// RunDialog.
#pragma once

#include <memory>

#include "platform/transcript.h"
#include "platform/ui.h"

namespace platform {

std::unique_ptr<Ui> MakeWin32Ui(Transcript transcript);

}  // namespace platform
