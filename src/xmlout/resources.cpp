/*
 * A linear scan of a constant table turns a string number into its text; the views point at
 * literals, so they stay valid throughout.
 */
#include "xmlout/resources.h"

namespace xmlout {
namespace {

struct StringResource {
    int id;
    std::string_view text;
};

constexpr StringResource kStringTable[] = {
    {kIdsGyoumuPrefix, "VD19"},
    {kIdsInterfaceVersion, "1"},
    {kIdsConnectedVersion, "12.00.00"},
};

}  // namespace

std::string_view LoadString(int id) {
    for (const StringResource& entry : kStringTable) {
        if (entry.id == id) {
            return entry.text;
        }
    }
    return {};
}

}  // namespace xmlout
