// A request of each shape the link sends, then the instrument's bytes in
// chunks cut anywhere (a frame split, doubled, garbage before or after it):
// the receive path may take as the answer only what that request's answer
// can be (or its exception, which refuses it). The check below is written
// from the answer table, apart from the link's own shape check, so that a
// misreading in one is seen by the other.
#include "link_bench.h"
#include "link/frames.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using qv::fuzz::Bench;
using qv::fuzz::bench;

// Whether `a`, taken whole, can be the answer to `request`: its exception,
// or the normal answer's shape. The CRC is not judged: the bench's port is
// never open, and a closed port's bytes are not CRC-checked.
bool may_answer(const QByteArray& request, const QByteArray& a, bool any_address)
{
    const qsizetype n = a.size();
    if (n < 4)
        return false;
    if (!any_address && a[0] != request[0])
        return false;
    if (quint8(a[1]) == (quint8(request[1]) | 0x80))
        return true; // refused: nothing of it is applied
    if (a[1] != request[1])
        return false;
    switch (quint8(request[1])) {
    case 0x03: {
        const int count = quint8(request[4]) * 256 + quint8(request[5]);
        // Bytes past the data count are not read.
        return quint8(a[2]) == 2 * count && n >= 2 * count + 5;
    }
    case 0x10: return n >= 6 && a.mid(2, 4) == request.mid(2, 4);
    case 0x14: return n - 7 == quint8(request[2]);
    case 0x15: return true;
    default: return false;
    }
}

struct Asked {
    char kind;
    QByteArray request;
    int tag;
};

Asked ask(Bench& b, const std::uint8_t* d)
{
    const quint8 addr = 1;
    const int setup = std::max(2, b.model.fine_byte(qv::SETUP));
    const int record = d[1] % ((setup + 31) / 32);
    const int record_bytes = std::min(32, setup - 32 * record);
    switch (d[0] % 6) {
    case 0: return {qv::kind::Get, qv::frame_read_holding(addr, quint16(1000 + d[1]), quint16(1 + d[2] % 2)), d[1] % 150};
    case 1:
        return {qv::kind::Poll,
                qv::frame_read_holding(addr, quint16(b.model.reg_data()),
                                       quint16((b.model.fine_byte(qv::DATA) - b.model.fine_byte(qv::CONFIG)) / 2)),
                0};
    case 2: return {qv::kind::Write, qv::frame_write_value(addr, quint16(1000 + d[1]), d[2], d[2] & 1), 0};
    case 3: return {qv::kind::RecordRead, qv::frame_read_record(addr, quint16(record), quint8(record_bytes)), record};
    case 4: return {qv::kind::RecordWrite, qv::frame_write_record(addr, quint16(record), QByteArray(record_bytes, char(d[2]))), record};
    default: return {qv::kind::Identify, qv::frame_read_holding(addr, quint16(b.model.reg_config()), 1), 0};
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 6)
        return 0;
    Bench& b = bench(data[0] % 3);
    b.state.connected.store(data[1] & 1);
    b.state.read_complete.store(data[1] & 2);
    b.state.device_address.store(1);
    const Asked asked = ask(b, data + 2);
    const bool any_address = asked.kind == qv::kind::Identify;
    b.engine->expect_answer_to(asked.kind, asked.tag, asked.request);
    b.receive->buffer().clear();

    // The rest is a stream of chunks: a length byte, then that many bytes.
    for (std::size_t at = 5; at < size;) {
        const std::size_t len = std::min<std::size_t>(data[at] % 48, size - at - 1);
        const QByteArray chunk(reinterpret_cast<const char*>(data) + at + 1, qsizetype(len));
        at += len + 1;
        b.receive->buffer() += chunk;
        const QByteArray offered = b.receive->buffer();
        b.receive->dispatch_answer();
        // Only what was taken as answered must fit; a refusal or a garbled
        // frame releases the request without applying anything.
        if (b.engine->answer_flag()) {
            if (b.engine->release_kind() == 0 && !may_answer(asked.request, offered, any_address)) {
                std::fprintf(stderr, "taken for %s: %s\n", asked.request.toHex(' ').constData(), offered.toHex(' ').constData());
                std::abort();
            } // taken as the answer, yet no answer this request can have
            // The next chunks meet the same request again, as its repeat would.
            b.engine->expect_answer_to(asked.kind, asked.tag, asked.request);
        }
    }
    b.receive->buffer().clear();
    b.sink.errors.clear();
    b.sink.plain.clear();
    QFile::remove(qv::program_folder() + QStringLiteral("logfile.txt"));
    return 0;
}
