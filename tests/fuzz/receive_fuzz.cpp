// Arbitrary bytes arriving as the answer to each kind of request, split at
// an arbitrary point, for every build, with and without a connection: the
// receive path must take or refuse them without reading outside them.
#include "link_bench.h"
#include "platform/program_folder.h"

#include <QFile>

#include <cstddef>
#include <cstdint>

namespace {

using qv::fuzz::Bench;
using qv::fuzz::bench;

constexpr char kKinds[] = {qv::kind::Poll,     qv::kind::Write,      qv::kind::Get,         qv::kind::Read,
                           qv::kind::Identify, qv::kind::Search,     qv::kind::RecordRead,  qv::kind::RecordWrite,
                           qv::kind::Boot};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    Bench& b = bench(data[0] % 3);
    const char kind = kKinds[data[1] % sizeof kKinds];
    const int tag = data[2] % 200;
    const bool connected = data[3] & 1;
    b.state.connected.store(connected);
    b.state.read_complete.store(data[3] & 2);
    b.state.device_address.store(1);
    b.engine->expect_answer_to(kind, tag);

    const QByteArray bytes(reinterpret_cast<const char*>(data) + 4, qsizetype(size - 4));
    const qsizetype cut = bytes.isEmpty() ? 0 : qsizetype(data[3] >> 2) % (bytes.size() + 1);
    b.receive->buffer() = bytes.left(cut);
    b.receive->dispatch_answer();
    b.receive->buffer() += bytes.mid(cut);
    b.receive->dispatch_answer();
    b.receive->buffer().clear();
    b.sink.errors.clear();
    b.sink.plain.clear();
    QFile::remove(qv::program_folder() + QStringLiteral("logfile.txt"));
    return 0;
}
