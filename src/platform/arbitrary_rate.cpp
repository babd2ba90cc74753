#include "platform/arbitrary_rate.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace qv {

bool set_arbitrary_rate(int fd, int baud)
{
    if (baud <= 0) {
        errno = EINVAL;
        return false;
    }
    termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0)
        return false;
    // BOTHER in both the output and the input field: the kernel then takes
    // the rates from c_ospeed and c_ispeed.
    tio.c_cflag &= ~(CBAUD | CIBAUD);
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ospeed = speed_t(baud);
    tio.c_ispeed = speed_t(baud);
    if (::ioctl(fd, TCSETS2, &tio) != 0)
        return false;
    // A driver may accept the call and settle on the nearest rate it can
    // make; more than 2 % off, no frame would survive, so say so.
    termios2 now {};
    if (::ioctl(fd, TCGETS2, &now) != 0)
        return false;
    const long off = long(now.c_ospeed) - baud;
    if ((off < 0 ? -off : off) * 50 > baud) {
        errno = EINVAL;
        return false;
    }
    return true;
}

} // namespace qv
