// Modal message boxes through the installed user interface (ui.h), in the Windows shape:
// owner window, text, caption, buttons and icon; the answer is the button chosen.
#pragma once

#include <string_view>

#include "platform/ui.h"

namespace platform {

struct MbStyle {
    MbButtons buttons = MbButtons::Ok;
    MbIcon icon = MbIcon::None;
};

inline constexpr MbStyle kMbOkExclamation{MbButtons::Ok, MbIcon::Exclamation};
inline constexpr MbStyle kMbOkInformation{MbButtons::Ok, MbIcon::Information};
inline constexpr MbStyle kMbYesNoExclamation{MbButtons::YesNo, MbIcon::Exclamation};

// Texts are UTF-8.
MbAnswer MessageBox(Hwnd owner, std::string_view text, std::string_view caption, MbStyle style);

}  // namespace platform
