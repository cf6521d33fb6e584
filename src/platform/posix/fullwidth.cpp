#include "platform/fullwidth.h"

namespace platform {

// Linux has no locale mapping to full width: our table is the system's.
std::string ToFullWidth(std::string_view cp932) {
    return FullWidthByTable(cp932);
}

}  // namespace platform
