// Feeds arbitrary bytes to the definition loader of a build the bytes pick,
// then works the loaded table: the code map, decoding, hex view, wire bytes
// and encoding.
//
// Per input the only file work is one write besides what the loader reads:
// the folder and the second file name (a link to the first, so a redirect to
// either name reads the input) are made once, on a memory file system where
// there is one, and the log the loader appends to is cleared now and then
// rather than after every input.
#include "model/messages.h"
#include "model/parameter_model.h"
#include "model/value_codec.h"
#include "platform/program_folder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The program folder, with a trailing '/'.
QString make_folder()
{
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/qv_fuzz_definition-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/qv_fuzz_definition-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "definition fuzz: no temporary folder\n");
        std::abort();
    }
    const QString base = dir.path() + u'/';
    QDir(base).mkpath(QStringLiteral("Config"));
    const QString first = base + QStringLiteral("Config/KRV01_06.def");
    if (!QFile(first).open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "definition fuzz: cannot make the input file\n");
        std::abort();
    }
    // Relative, so the link reads whatever the first name holds now.
    if (!QFile::link(QStringLiteral("KRV01_06.def"), base + QStringLiteral("Config/KRV08_10.def"))) {
        std::fprintf(stderr, "definition fuzz: cannot make the link\n");
        std::abort();
    }
    qv::set_program_folder(base);
    return base;
}

const QString& folder()
{
    static const QString base = make_folder();
    return base;
}

const QString& input_path()
{
    static const QString path = folder() + QStringLiteral("Config/KRV01_06.def");
    return path;
}

void clear_log_now_and_then()
{
    static const QByteArray log = QFile::encodeName(folder() + QStringLiteral("logfile.txt"));
    static unsigned runs = 0;
    if (++runs % 256 == 0)
        ::unlink(log.constData());
}

// The two texts every entry is encoded from, read once per type: reading
// a fixed text says nothing about the input, storing it where the input
// put the entry does.
struct Texts {
    std::array<std::optional<qv::codec::Value>, 10> minus_one, one_and_half;
};

const Texts& texts()
{
    static const Texts t = [] {
        Texts r;
        for (int type = 0; type < 10; ++type) {
            r.minus_one[static_cast<std::size_t>(type)] = qv::codec::parse_text(type, QStringLiteral("-1"));
            r.one_and_half[static_cast<std::size_t>(type)] = qv::codec::parse_text(type, QStringLiteral("1.5"));
        }
        return r;
    }();
    return t;
}

// One model per build for the whole run, put back after every input to the
// state a new one starts in: making one sets up its code map slot by slot,
// which costs more than most inputs. Putting it back within the input also
// frees what the input allocated, so libFuzzer sees no leak to look into.
struct Bench {
    qv::VersionState version;
    qv::ParameterModel model;
    qv::ParameterModel::Snapshot fresh;
    explicit Bench(qv::Build build)
        : model(build, nullptr, &version)
        , fresh(model.snapshot())
    {
    }
};

Bench& bench_of(qv::Build build)
{
    static Bench a(qv::Build::A), b(qv::Build::B), c(qv::Build::C);
    return build == qv::Build::A ? a : build == qv::Build::B ? b : c;
}

[[noreturn]] void broken(const char* what)
{
    std::fprintf(stderr, "definition fuzz: %s\n", what);
    std::abort();
}

// `refusals`: whether to show, after a failed load, the reads that the
// empty image refuses.
void exercise(qv::Build build, const QString& path, int program, bool refusals)
{
    qv::RecordingSink sink;
    Bench& bench = bench_of(build);
    qv::ParameterModel& m = bench.model;
    bench.version = qv::VersionState{program, 6, QStringLiteral("0106")};
    m.set_sink(&sink);
    const bool loaded = m.carica_config(path);
    const int n = m.entry_count();

    // What decoding and encoding do with an entry depends on its type, the
    // byte order it is written in and the one it is read in (by its code
    // when it has one, as the model reads), and on where it lies against
    // the image. The image starts zeroed; a loaded table always fits it, and
    // a failed load leaves it as it was (empty here), so every entry is
    // refused alike, each with a log line. So one entry of each kind is
    // worked, and the last one, where the image ends; after a failed load
    // only the first is decoded, and only when refusals are shown.
    constexpr int kKinds = 10 * 2 * 2 + 1; // the last for a missing entry
    std::array<bool, kKinds> seen{};
    std::array<int, kKinds + 1> worked{};
    int count = 0;
    const qv::Codice confine = qv::codice_confine(build);
    for (int e = 0; e < n; ++e) {
        const qv::VoceDef* v = m.entry(e);
        if (v && v->def_codice) {
            // A bound entry's code leads back to an entry bound to that code
            // (a later duplicate takes the slot).
            const auto slot = m.voce_di_codice(*v->def_codice);
            const qv::VoceDef* bound = slot ? m.entry(*slot) : nullptr;
            if (!bound || bound->def_codice != v->def_codice)
                broken("an entry's code does not lead back to it");
        }
        int kind = kKinds - 1;
        if (v && v->def_tipo < 10) {
            const bool written_low = m.low_byte_first(e);
            const bool read_low = v->def_codice ? *v->def_codice < confine : written_low;
            kind = v->def_tipo * 4 + (written_low ? 2 : 0) + (read_low ? 1 : 0);
        }
        if (!seen[static_cast<std::size_t>(kind)] || e == n - 1) {
            seen[static_cast<std::size_t>(kind)] = true;
            worked[static_cast<std::size_t>(count++)] = e;
        }
    }

    for (int i = 0; i < (loaded ? count : refusals ? std::min(count, 1) : 0); ++i)
        m.converti_voci(worked[static_cast<std::size_t>(i)], 0);
    (void)m.image_lines();

    // Encoding: the full text path once for each type, the parsed value for
    // the other entries of that type, so the same bytes land in the image.
    std::array<bool, 11> typed{}; // the last for a missing entry
    const Texts& t = texts();
    for (int i = 0; i < count; ++i) {
        const int e = worked[static_cast<std::size_t>(i)];
        (void)m.wire_value(e);
        const qv::VoceDef* v = m.entry(e);
        const std::size_t type = v && v->def_tipo < 10 ? v->def_tipo : typed.size() - 1;
        if (!typed[type] || type == typed.size() - 1) {
            typed[type] = true;
            (void)m.encode_value(e, QStringLiteral("-1"));
            (void)m.encode_value(e, QStringLiteral("1.5"));
            continue;
        }
        if (t.minus_one[type])
            (void)m.store_value(e, *t.minus_one[type]);
        if (t.one_and_half[type])
            (void)m.store_value(e, *t.one_and_half[type]);
    }

    // A code outside the catalogue leads to no entry.
    if (m.voce_di_codice(-1) || m.voce_di_codice(qv::numero_codici(build)))
        broken("a code outside the catalogue has an entry");
    if (loaded || refusals)
        (void)m.leggi_byte(m.fine_byte(3));
    m.set_sink(nullptr);
    m.ripristina(bench.fresh);
}

// One write, straight to the file the first name points at, kept open for
// the whole run; cut to the input's length afterwards, so the file's pages
// are written over rather than freed and taken again.
bool write_input(const QString& path, const std::uint8_t* data, std::size_t size)
{
    static const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The file may redirect to itself or to the other name.
    const QString& path = input_path();
    if (!write_input(path, data, size))
        return 0;
    // One build per input, picked by a checksum of every byte: a change
    // anywhere in a file can take it to another build's loader, so each
    // file's neighbours are read by all three, at a third of the work. The
    // refusals after a failed load take the same path, with a log line each,
    // whatever the file held: a quarter of the inputs show them.
    const quint16 sum = qChecksum(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const auto build = static_cast<qv::Build>(sum % 3);
    const int program = size > 0 ? data[0] % 10 : 1;
    exercise(build, path, build == qv::Build::C ? program % 4 : program, sum / 3 % 4 == 0);
    clear_log_now_and_then();
    return 0;
}
