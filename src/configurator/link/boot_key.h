#pragma once
// The four-character word the instrument firmware checks before it hands
// control to its loader. It belongs to the firmware, so it is a setting with
// one home: "bootkey.txt" beside the program overrides the default.

#include <QByteArray>

namespace qv {

inline constexpr char kDefaultBootKey[] = "QVLD";

// The key in force: the first line of "bootkey.txt" when it holds exactly
// four ASCII characters, otherwise the default.
QByteArray boot_key();

} // namespace qv
