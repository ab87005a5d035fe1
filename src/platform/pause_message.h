// The message of the pause that ends a run where the program stands in for
// the command processor's pause (POSIX, the web page): its text in GBK.
#pragma once

#include <string_view>

namespace quorvane::platform {

// 请按任意键继续. . .
inline constexpr std::string_view kPauseMessage =
    "\xc7\xeb\xb0\xb4\xc8\xce\xd2\xe2\xbc\xfc\xbc\xcc\xd0\xf8. . .";

}  // namespace quorvane::platform
