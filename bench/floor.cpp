// The floor for a whole run: the least a C++ program linked like quorvane
// can do that reads the input of a deposit run ("2 1 10000 3.5 3") to its end
// and writes the same bytes, in one write: the texts are fixed, and the one
// number is written by std::to_chars. No parsing.
// Built with: c++ -std=c++17 -O2 -static-libstdc++ -static-libgcc floor.cpp
#include <unistd.h>

#include <charconv>
#include <cstring>

static const char kDialogue[] =
    "\xb1\xbe\xb0\xe6\xb1\xbe\xce\xaa\xb4\xe6\xcb\xe3\xd0\xa1\xd5\xbe\xd6\xc6\xd7\xf7\xa3\xbahttps:"
    "//cunsuan.example.com\n"
    "QuorvaneV2.0\n"
    "Quorvane\xcf\xee\xc4\xbf\xd7\xe9\xb3\xf6\xc6\xb7\xa3\xac\xbb\xb6\xd3\xad\xca\xb9\xd3\xc3\xa3"
    "\xa1\n"
    "\xb4\xbf\xbc\xc6\xcb\xe3\xc6\xf7\xc7\xeb\xb0\xb4"
    "1\xa3\xac\xbc\xc6\xcb\xe3\xb6\xa8\xc6\xda\xb4\xe6\xbf\xee\xc0\xfb\xc2\xca\xc7\xeb\xb0\xb4"
    "2\xa3\xba\xbc\xc6\xcb\xe3\xba\xf3\xbc\xd3\xb1\xbe\xbd\xf0\xc7\xeb\xb0\xb4"
    "1\xa3\xac\xbc\xc6\xcb\xe3\xba\xf3\xb2\xbb\xbc\xd3\xb1\xbe\xbd\xf0\xc7\xeb\xb0\xb4"
    "2\xa3\xba\xc7\xeb\xca\xe4\xc8\xeb\xb1\xbe\xbd\xf0\xa3\xba\n"
    "\xc7\xeb\xca\xe4\xc8\xeb\xc0\xfb\xc2\xca\xa3\xa8\xb5\xa5\xce\xbb\xa3\xba%\xa3\xa9\xa3\xba\n"
    "\xc7\xeb\xca\xe4\xc8\xeb\xb4\xe6\xc6\xda\xa3\xa8\xb5\xa5\xce\xbb\xa3\xba\xc4\xea\xa3\xa9\xa3"
    "\xba\xbc\xd3\xb1\xbe\xbd\xf0\xa3\xac\xc4\xe3\xbf\xc9\xd2\xd4\xb5\xc3\xb5\xbd\xa3\xba"
    "@\xd4\xaa\n"
    "\xc7\xeb\xb0\xb4\xc8\xce\xd2\xe2\xbc\xfc\xbc\xcc\xd0\xf8. . .";

int main() {
  char buffer[16384];  // the size of quorvane's input buffer
  while (read(0, buffer, sizeof buffer) > 0) {
  }
  // The dialogue with the total written where the @ stands.
  char output[sizeof kDialogue + 32];
  const char* mark = std::strchr(kDialogue, '@');
  const size_t before = static_cast<size_t>(mark - kDialogue);
  std::memcpy(output, kDialogue, before);
  const double total = 10000.0 + 3.0 * (3.5 * 0.01 * 10000.0);
  char* end =
      std::to_chars(output + before, output + sizeof output, total, std::chars_format::general, 6)
          .ptr;
  const size_t after = sizeof kDialogue - 1 - before - 1;
  std::memcpy(end, mark + 1, after);
  end += after;
  (void)!write(1, output, static_cast<size_t>(end - output));
  return 0;
}
