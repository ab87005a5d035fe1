// The fixed texts of the dialogue, as the GBK (code page 936) bytes that are
// written to the console unchanged. None ends in a line break. Each constant
// is preceded by its text in UTF-8 for reading and followed by a check of its
// length in bytes. Literals are split ("\xa3" "1") where a digit follows a
// hex escape, so the escape does not swallow it.
#pragma once

#include <string_view>

namespace quorvane::catalogue {

// 本版本为存算小站制作：https://cunsuan.example.com
inline constexpr std::string_view banner_edition =
    "\xb1\xbe\xb0\xe6\xb1\xbe\xce\xaa\xb4\xe6\xcb\xe3\xd0\xa1\xd5\xbe\xd6\xc6\xd7\xf7\xa3\xba"
    "https://cunsuan.example.com";
static_assert(banner_edition.size() == 49);
// QuorvaneV2.0
inline constexpr std::string_view banner_title = "QuorvaneV2.0";
static_assert(banner_title.size() == 12);
// Quorvane项目组出品，欢迎使用！
inline constexpr std::string_view banner_credit =
    "Quorvane\xcf\xee\xc4\xbf\xd7\xe9\xb3\xf6\xc6\xb7\xa3\xac\xbb\xb6\xd3\xad\xca\xb9\xd3\xc3\xa3"
    "\xa1";
static_assert(banner_credit.size() == 30);
// 纯计算器请按1，计算定期存款利率请按2：
inline constexpr std::string_view prompt_mode =
    "\xb4\xbf\xbc\xc6\xcb\xe3\xc6\xf7\xc7\xeb\xb0\xb4"
    "1\xa3\xac\xbc\xc6\xcb\xe3\xb6\xa8\xc6\xda\xb4\xe6\xbf\xee\xc0\xfb\xc2\xca\xc7\xeb\xb0\xb4"
    "2\xa3\xba";
static_assert(prompt_mode.size() == 38);
// 计算后加本金请按1，计算后不加本金请按2：
inline constexpr std::string_view prompt_deposit_kind =
    "\xbc\xc6\xcb\xe3\xba\xf3\xbc\xd3\xb1\xbe\xbd\xf0\xc7\xeb\xb0\xb4"
    "1\xa3\xac\xbc\xc6\xcb\xe3\xba\xf3\xb2\xbb\xbc\xd3\xb1\xbe\xbd\xf0\xc7\xeb\xb0\xb4"
    "2\xa3\xba";
static_assert(prompt_deposit_kind.size() == 40);
// 请输入本金：
inline constexpr std::string_view prompt_principal =
    "\xc7\xeb\xca\xe4\xc8\xeb\xb1\xbe\xbd\xf0\xa3\xba";
static_assert(prompt_principal.size() == 12);
// 请输入利率（单位：%）：
inline constexpr std::string_view prompt_rate =
    "\xc7\xeb\xca\xe4\xc8\xeb\xc0\xfb\xc2\xca\xa3\xa8\xb5\xa5\xce\xbb\xa3\xba%"
    "\xa3\xa9\xa3\xba";
static_assert(prompt_rate.size() == 23);
// 请输入存期（单位：年）：
inline constexpr std::string_view prompt_term =
    "\xc7\xeb\xca\xe4\xc8\xeb\xb4\xe6\xc6\xda\xa3\xa8\xb5\xa5\xce\xbb\xa3\xba\xc4\xea\xa3\xa9\xa3"
    "\xba";
static_assert(prompt_term.size() == 24);
// 加本金，你可以得到：
inline constexpr std::string_view label_total =
    "\xbc\xd3\xb1\xbe\xbd\xf0\xa3\xac\xc4\xe3\xbf\xc9\xd2\xd4\xb5\xc3\xb5\xbd\xa3\xba";
static_assert(label_total.size() == 20);
// 不加本金，你可以得到利息：
inline constexpr std::string_view label_interest =
    "\xb2\xbb\xbc\xd3\xb1\xbe\xbd\xf0\xa3\xac\xc4\xe3\xbf\xc9\xd2\xd4\xb5\xc3\xb5\xbd\xc0\xfb\xcf"
    "\xa2\xa3\xba";
static_assert(label_interest.size() == 26);
// 元
inline constexpr std::string_view unit_yuan = "\xd4\xaa";
static_assert(unit_yuan.size() == 2);
// 请输入1或2！
inline constexpr std::string_view error_choose_1_or_2 =
    "\xc7\xeb\xca\xe4\xc8\xeb"
    "1\xbb\xf2"
    "2\xa3\xa1";
static_assert(error_choose_1_or_2.size() == 12);
// 纯计算器功能暂时仅支持两数进行四则运算（+-*/）：
inline constexpr std::string_view prompt_calculator =
    "\xb4\xbf\xbc\xc6\xcb\xe3\xc6\xf7\xb9\xa6\xc4\xdc\xd4\xdd\xca\xb1\xbd\xf6\xd6\xa7\xb3"
    "\xd6\xc1"
    "\xbd\xca\xfd\xbd\xf8\xd0\xd0\xcb\xc4\xd4\xf2\xd4\xcb\xcb\xe3\xa3\xa8+-*/"
    "\xa3\xa9\xa3\xba";
static_assert(prompt_calculator.size() == 48);
// 请输入+-*/里的一个
inline constexpr std::string_view error_operator =
    "\xc7\xeb\xca\xe4\xc8\xeb+-*/\xc0\xef\xb5\xc4\xd2\xbb\xb8\xf6";
static_assert(error_operator.size() == 18);
// The command that ends every run by waiting for a key press; a C string,
// since it goes to the command processor as it is.
inline constexpr char command_pause[] = "pause";
static_assert(sizeof command_pause - 1 == 5);
// The pause's message where the program stands in for the command
// processor's pause (POSIX, the web page): 请按任意键继续. . .
inline constexpr std::string_view pause_message =
    "\xc7\xeb\xb0\xb4\xc8\xce\xd2\xe2\xbc\xfc\xbc\xcc\xd0\xf8. . .";

}  // namespace quorvane::catalogue
