#pragma once
// Line rates that have no termios constant (28800) go through the kernel's
// termios2 interface. Its header clashes with <termios.h>, so it lives in a
// translation unit of its own.

namespace qv {

// Sets both directions of the line on `fd` to `baud`, leaving every other
// setting as it is. False, with errno set, when the driver refuses.
bool set_arbitrary_rate(int fd, int baud);

} // namespace qv
