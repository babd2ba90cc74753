// Feeds arbitrary bytes to the backup file reader of every build with
// arbitrary block sizes, and checks that whatever the writer accepts reads
// back to the same blocks.
#include "builds/profile.h"
#include "model/backup_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace qv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    // The first four bytes choose the sizes of the definition in force.
    const int setup = (data[0] | (data[1] << 8)) % 1100;
    const int config = data[2];
    const bool long_file = data[3] & 1;
    const QByteArray file(reinterpret_cast<const char*>(data + 4), qsizetype(size - 4));

    for (const Build b : {Build::A, Build::B, Build::C}) {
        const backup::HeaderRead r = backup::read_header(file, profile(b));
        if (r.header)
            (void)backup::read_slices(file, *r.header, setup, config);
    }

    // The file's bytes as an image: what the writer accepts must come back.
    backup::WriteInput in {file, setup, config, long_file ? "410" : "KRV", "0106", long_file};
    const backup::Written w = backup::make_file(in);
    if (!w.ok())
        return 0;
    const backup::HeaderRead r = backup::read_header(w.bytes, profile(Build::A));
    if (!r.header)
        std::abort();
    const backup::SlicesRead s = backup::read_slices(w.bytes, *r.header, setup, config);
    if (!s.slices || !s.slices->checksum_ok || s.slices->setup.mid(2) != file.mid(2, std::max(0, setup - 2))
        || s.slices->config != file.mid(setup + 4, std::max(0, config - 4)))
        std::abort();
    return 0;
}
