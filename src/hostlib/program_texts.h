// Texts every part of the program shows alike: the caption of each of its message boxes and
// its two memory-shortage messages.
#pragma once

namespace hostlib {

inline constexpr const char* kCaption = "法人税のヴァルド（減価償却）";

// A buffer or record an operation needed could not be had.
inline constexpr const char* kMsgNoMemory = "ﾒﾓﾘが不足しています。";

// An object of the run (the database object, the library objects, a check's object) could
// not be made.
inline constexpr const char* kMsgNoMemoryCloseApps =
    "ﾒﾓﾘ不足です。同時に起動している他のｱﾌﾟﾘｹｰｼｮﾝを終了してください。";

}  // namespace hostlib
