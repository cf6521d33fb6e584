// The data-set selection dialogs of the win32 backend: a list dialog (a report-style
// SysListView32) of the data sets with their data id, company name, period (and member code),
// the preset row (else the first) selected; OK, Enter or a double click takes the selected row,
// Cancel or Esc cancels. Internal to the platform library, Windows only.
//
// Errors: throws std::runtime_error when the dialog cannot be made.
#pragma once

#include "platform/ui.h"

namespace platform::win32 {

SelectAnswer RunSelectDialog(const SelectRequest& request);

}  // namespace platform::win32
