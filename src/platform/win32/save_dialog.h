// The system's save-file dialog for the win32 backend: GetSaveFileNameA with the request's
// title, filters, filter index, start name, buffer size and OFN_ flags; its hook sets the
// folder label (control 1091) to the request's label. Texts are shown in the ANSI code page.
// Internal to the platform library, Windows only.
//
// Errors: none; a dialog that fails to show answers as cancelled.
#pragma once

#include "platform/ui.h"

namespace platform::win32 {

SaveFileAnswer RunSaveDialog(const SaveFileRequest& request);

}  // namespace platform::win32
