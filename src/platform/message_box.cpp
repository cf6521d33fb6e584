/*
 * Packs the owner, texts and style of a message box into one request and returns the answer the
 * current user interface gives.
 */
#include "platform/message_box.h"

#include <string>

namespace platform {

MbAnswer MessageBox(Hwnd owner, std::string_view text, std::string_view caption, MbStyle style) {
    MessageBoxRequest request;
    request.owner = owner;
    request.caption = std::string(caption);
    request.text = std::string(text);
    request.icon = style.icon;
    request.buttons = style.buttons;
    return CurrentUi().ShowMessageBox(request);
}

}  // namespace platform
