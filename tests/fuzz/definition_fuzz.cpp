// Feeds arbitrary bytes to the definition loader of every build and then
// works the loaded table: decoding, hex view, wire bytes and encoding.
#include "model/messages.h"
#include "model/parameter_model.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace {

QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    static const bool ready = [] {
        QDir(dir.path()).mkpath(QStringLiteral("Config"));
        qv::set_program_folder(dir.path() + u'/');
        return true;
    }();
    (void)ready;
    return dir;
}

void exercise(qv::Build build, const QString& path, int program)
{
    qv::RecordingSink sink;
    qv::VersionState version{program, 6, QStringLiteral("0106")};
    qv::ParameterModel m(build, &sink, &version);
    m.carica_config(path);
    m.converti_voci(0, m.numero_voci() - 1);
    (void)m.righe_immagine();
    for (int e = 0; e < m.numero_voci(); ++e) {
        (void)m.valore_wire(e);
        (void)m.codifica_valore(e, QStringLiteral("-1"));
        (void)m.codifica_valore(e, QStringLiteral("1.5"));
    }
    for (int c = 0; c < qv::numero_codici(build); ++c)
        (void)m.voce_di_codice(c);
    (void)m.leggi_byte(m.fine_byte(3));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString base = folder().path() + u'/';
    // The file may redirect to itself or to the other name.
    const QString path = base + QStringLiteral("Config/KRV01_06.def");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    QFile::copy(path, base + QStringLiteral("Config/KRV08_10.def"));
    const int program = size > 0 ? data[0] % 10 : 1;
    exercise(qv::Build::A, path, program);
    exercise(qv::Build::B, path, program);
    exercise(qv::Build::C, path, program % 4);
    QFile::remove(base + QStringLiteral("Config/KRV08_10.def"));
    QFile::remove(base + QStringLiteral("logfile.txt"));
    return 0;
}
