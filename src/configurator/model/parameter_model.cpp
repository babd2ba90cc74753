/*
 * Reads a definition text into a table of entries and keeps all their values in one byte image. A
 * load walks the lines, gives each entry the next free offset, closes the group totals and then
 * binds codes to entries. Values are not cached: reads decode from the image and writes encode
 * into it, while a flag on each entry says whether its value may be shown. Byte order changes at a
 * boundary code, so a definition has to be loaded and bound before values are read or stored.
 */
#include "model/parameter_model.h"

#include "builds/profile.h"

#include "model/app_log.h"
#include "platform/program_folder.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int kBytesPerLine = 32;
// A redirect that leads back to itself must end somewhere.
constexpr int kDeepestRedirect = 8;

// Entries of this name take up their place in the image but are never looked up, so they get no
// code and raise no message.
const QString kSpace = QStringLiteral("SPACE");

// Strict decimal integer: optional sign, digits only, fits 32 bits. False
// (and `valore` untouched) otherwise.
bool strict_integer(QStringView testo, int& valore)
{
    // One test a character: this runs for every line of a file.
    const char16_t* c = testo.utf16();
    const qsizetype n = testo.size();
    qsizetype i = (n > 0 && (c[0] == u'-' || c[0] == u'+')) ? 1 : 0;
    // An empty text and a lone sign both end here.
    if (i == n)
        return false;
    // A character below '0' wraps to a large unsigned number, so one comparison refuses both sides
    // of the digit range.
    for (; i < n; ++i)
        if (static_cast<unsigned>(c[i] - u'0') > 9u)
            return false;
    bool ok = false;
    const int v = testo.toInt(&ok, 10);
    if (ok)
        valore = v;
    return ok;
}

QString not_an_integer(QStringView testo)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(testo);
}

// Lines end in CR LF, LF or a lone CR; a last line without an ending counts,
// an empty one after the last ending does not. The endings of `testo` are
// made LF in place and the lines are views into it, so they live as long as
// it does unchanged: the string's own replace and split do the work, and no
// line is copied (a string of its own for every line was most of a load).
QList<QStringView> split_lines(QString& testo)
{
    // CR LF has to go first. If lone CRs were replaced before it, each CR LF would become two line
    // ends, and read_line refuses the empty line between them.
    testo.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    testo.replace(u'\r', u'\n');
    QList<QStringView> righe = QStringView(testo).split(u'\n');
    if (testo.isEmpty() || testo.endsWith(u'\n'))
        righe.removeLast();
    return righe;
}

// Keeps the last two digits, so 7 gives "07" and 112 gives "12". The fixed width lets
// release_fallback overwrite two characters in place.
QString two_digits(int n)
{
    return QStringLiteral("%1").arg(n % 100, 2, 10, QLatin1Char('0'));
}

} // namespace

ParameterModel::ParameterModel(Build build, MessageSink* sink, VersionState* version)
    : build_(build)
    , sink_(sink)
    , version_(version ? version : &own_version_)
    , voce_di_codice_(static_cast<std::size_t>(numero_codici(build)))
{
    const BuildProfile& p = profile(build);
    // A VersionState passed in keeps its contents and must outlive the model, which writes the
    // program and release of a redirect into it.
    if (!version)
        own_version_ = default_version(p);
    reg_config_ = p.default_reg_config;
}

// ---- catalogue and binding -------------------------------------------------

int ParameterModel::cerca_codice(const QString& nome)
{
    // The catalogue by name, made once per build: a definition file names
    // every entry, and a scan of the catalogue for each was most of a load.
    // An open-addressed table of codes by the names' hashes; a name already
    // in it is not put in again, so the first of a repeated name wins, as a
    // scan finds it.
    struct Indice {
        std::vector<int> codici; // -1 for a free slot
        // Number of slots less one. The slot count is a power of two, so masking a hash gives a
        // slot and masking the next index wraps the probe round.
        std::size_t maschera = 0;
    };
    static const std::array<Indice, 3> per_build = [] {
        std::array<Indice, 3> indici;
        for (const Build b : {Build::A, Build::B, Build::C}) {
            const auto nomi = nomi_parametri(b);
            auto& indice = indici[static_cast<std::size_t>(b)];
            std::size_t posti = 16;
            // At least four slots for each name leave free ones in the table, and a free slot is
            // what ends the search for an unknown name. 100 names get 512 slots.
            while (posti < 4 * nomi.size())
                posti *= 2;
            indice.codici.assign(posti, -1);
            indice.maschera = posti - 1;
            for (std::size_t c = 0; c < nomi.size(); ++c) {
                const QLatin1String testo(nomi[c]);
                // Hashed as a QString because the search hashes a QStringView, and Qt gives both
                // the same hash for the same characters. A hash of the Latin-1 bytes need not
                // match.
                std::size_t h = qHash(QString(testo)) & indice.maschera;
                while (indice.codici[h] >= 0 && QLatin1String(nomi[static_cast<std::size_t>(indice.codici[h])]) != testo)
                    h = (h + 1) & indice.maschera;
                if (indice.codici[h] < 0)
                    indice.codici[h] = static_cast<int>(c);
            }
        }
        return indici;
    }();
    const auto nomi = nomi_parametri(build_);
    const Indice& indice = per_build[static_cast<std::size_t>(build_)];
    if (!nomi.empty()) {
        const QStringView cercato(nome);
        const int* codici = indice.codici.data();
        for (std::size_t h = qHash(cercato) & indice.maschera; codici[h] >= 0; h = (h + 1) & indice.maschera)
            if (cercato == QLatin1String(nomi[static_cast<std::size_t>(codici[h])]))
                return codici[h];
    }
    if (sink_)
        sink_->show_plain(QStringLiteral("ERRORE NOME:") + nome);
    // A miss is one past the last code, not a negative number; assegna_codici tests for it before
    // using the result as an index.
    return numero_codici(build_);
}

void ParameterModel::assegna_codici()
{
    // Both directions of the binding are cleared first, so no code keeps pointing at an entry of
    // an earlier definition.
    std::fill_n(voce_di_codice_.data(), voce_di_codice_.size(), std::optional<int>());
    const int n = std::min<int>(entry_count(), static_cast<int>(voci_def_.size()));
    for (auto& v : voci_def_)
        v.def_codice.reset();

    // In such a build the names play no part: the position of an entry picks its code from the row
    // of the program number as it stands now. Entries beyond the end of the row get no code.
    if (profile(build_).codes_by_position) {
        const auto riga = tabella_codici_C(version_->program_number);
        for (int p = 0; p < n && p < static_cast<int>(riga.size()); ++p) {
            const Codice c = riga[static_cast<std::size_t>(p)];
            if (c == NESSUN_CODICE)
                continue;
            voci_def_[static_cast<std::size_t>(p)].def_codice = c;
            voce_di_codice_[c] = p;
        }
        return;
    }

    for (int e = 0; e < n; ++e) {
        VoceDef& v = voci_def_[static_cast<std::size_t>(e)];
        if (v.def_nome == kSpace)
            continue;
        const int c = cerca_codice(v.def_nome);
        if (c >= numero_codici(build_))
            continue; // inert entry: no code, nothing points at it
        v.def_codice = static_cast<Codice>(c);
        voce_di_codice_[static_cast<std::size_t>(c)] = e; // a later duplicate wins
    }
}

std::optional<int> ParameterModel::voce_di_codice(int codice) const
{
    if (codice < 0 || codice >= static_cast<int>(voce_di_codice_.size()))
        return std::nullopt;
    return voce_di_codice_[static_cast<std::size_t>(codice)];
}

std::optional<Codice> ParameterModel::def_codice(int e) const
{
    const VoceDef* v = entry(e);
    return v ? v->def_codice : std::nullopt;
}

// load never shrinks voci_def_, so after a shorter definition the vector can still hold entries of
// a longer one. The test against entry_count() keeps those from being handed out.
const VoceDef* ParameterModel::entry(int e) const
{
    if (e < 0 || e >= entry_count() || e >= static_cast<int>(voci_def_.size()))
        return nullptr;
    return &voci_def_[static_cast<std::size_t>(e)];
}

VoceDef* ParameterModel::entry(int e)
{
    return const_cast<VoceDef*>(std::as_const(*this).entry(e));
}

// The ends are running totals: a group after the first covers the entries from the end of the
// group before it up to, but not including, its own end.
int ParameterModel::fine_voci(int gruppo) const
{
    return (gruppo >= 0 && gruppo < 4) ? fine_voci_[static_cast<std::size_t>(gruppo)] : 0;
}

int ParameterModel::fine_byte(int gruppo) const
{
    return (gruppo >= 0 && gruppo < 4) ? fine_byte_[static_cast<std::size_t>(gruppo)] : 0;
}

// A size of 0 means the type keeps nothing in the image; the store methods then accept a value
// without writing it.
int ParameterModel::type_size(int tipo) const
{
    // Whether a double is stored at all is the build's business.
    if (tipo == 7)
        return profile(build_).double_bytes;
    return codec::image_span(tipo, codec::ByteOrder::LowFirst).size;
}

// ---- definition files --------------------------------------------------------

QString ParameterModel::definition_path(const QString& prefisso, int programma, int release)
{
    // Prefix "X" with program 4 and release 12 gives Config/X04_12.def.
    return program_folder() + QStringLiteral("Config/") + prefisso + two_digits(programma) + u'_'
        + two_digits(release) + QStringLiteral(".def");
}

QString ParameterModel::release_fallback(const QString& percorso)
{
    QString p = percorso;
    // A definition the user keeps in their own Config/ stands before the
    // installed one of the same name, release by release.
    const QString cartella = program_folder();
    const auto risolvi = [&cartella](const QString& f) {
        return f.startsWith(cartella) ? own_or_installed(f.mid(cartella.size())) : f;
    };
    if (p.size() < 6)
        return risolvi(p);
    // The two release digits stand just before ".def", six characters from the end.
    const int pos = p.size() - 6;
    // Each name is resolved once: the file looked for is the one returned.
    for (;;) {
        const QString trovato = risolvi(p);
        const QStringView cifre = QStringView(p).mid(pos, 2);
        // The release goes down one at a time, from X04_03.def to X04_02.def and so on. Release 00
        // is returned whether or not it exists, so the caller still has to check the file.
        if (cifre == QLatin1String("00") || QFileInfo(trovato).isFile())
            return trovato;
        if (!cifre[0].isDigit() || !cifre[1].isDigit())
            return trovato;
        p.replace(pos, 2, two_digits(cifre.toInt() - 1));
    }
}

bool ParameterModel::carica_config(const QString& percorso)
{
    return load(percorso, 0);
}

void ParameterModel::log_config_error(const QString& testo) const
{
    scrivi_log(QStringLiteral("Errore: config (") + testo + u')');
}

// Returns false when a file cannot be opened or a line is refused. A refused line leaves the table
// partly overwritten and the codes not bound again, so a caller that must get back to the earlier
// definition needs a snapshot taken before the load.
bool ParameterModel::load(const QString& richiesto, int profondita)
{
    const QString percorso = release_fallback(richiesto);
    QFile file(percorso);
    // Nothing has been reset yet in this call, so a missing file leaves the table as it was.
    // Behind a redirect, the file that named it has already reset the totals.
    if (!QFileInfo(percorso).isFile() || !file.open(QIODevice::ReadOnly)) {
        if (sink_)
            sink_->show_error(QStringLiteral("File not Found!\n") + QFileInfo(percorso).fileName());
        return false;
    }
    // Names and numbers are ASCII; Latin-1 accepts any byte, so odd bytes
    // end as a parse error rather than a decoding failure.
    QString testo = QString::fromLatin1(file.readAll());
    file.close();
    const QList<QStringView> righe = split_lines(testo); // views into testo
    voci_def_.reserve(static_cast<std::size_t>(std::min<qsizetype>(righe.size(), limite_voci(build_))));

    fine_voci_ = {};
    fine_byte_ = {};
    // finish_load takes 0 to mean that the file gave no [ALTRO] number, so a number from an
    // earlier load must not remain.
    reg_altro_ = 0;
    // e is the next entry, o the next free offset in the image and g the group being filled;
    // read_line moves all three.
    int e = 0;
    int o = 0;
    int g = 0;

    const QStringView* riga = righe.constData();
    for (int i = 0; i < righe.size(); ++i) {
        bool rinviato = false;
        const LineResult esito = read_line(riga[i], righe, i, profondita, e, o, g, rinviato);
        if (esito == LineResult::Error)
            return false;
        // After a redirect the nested load has already run finish_load. Running it again with this
        // file's g would copy the totals of that group over the later ones.
        if (esito == LineResult::End)
            return rinviato;
    }
    finish_load(g);
    return true;
}

// Tries a line as a redirect, then as a section, then as an entry. The redirect comes before the
// check of the type digit because its own value may be anything, even empty. A line without "=" is
// taken as all value, with an empty name.
ParameterModel::LineResult ParameterModel::read_line(QStringView riga, const QList<QStringView>& righe,
                                                       int& indice, int profondita, int& e, int& o,
                                                       int& g, bool& rinviato)
{
    // Views into the line: only a name that becomes an entry is copied. The
    // characters are read directly, as this runs for every line of a file.
    const char16_t* c = riga.utf16();
    const qsizetype uguale = riga.indexOf(u'=');
    const QStringView nome = uguale < 0 ? QStringView() : QStringView(c, uguale);
    const QStringView valore = uguale < 0 ? riga : QStringView(c + uguale + 1, riga.size() - uguale - 1);
    const char16_t* cv = valore.utf16();
    const qsizetype nv = valore.size();
    const bool parentesi = uguale > 0 && c[0] == u'['; // only section and redirect names

    if (parentesi && nome == QLatin1String("[REDIRECT]")) {
        // Its own value is not used; the next line names the target.
        const QString base = indice + 1 < righe.size() ? righe[indice + 1].toString() : QString();
        ++indice;
        if (profondita >= kDeepestRedirect) {
            log_config_error(QStringLiteral("redirect to %1 nested too deep").arg(base));
            return LineResult::Error;
        }
        const bool caricato =
            load(program_folder() + QStringLiteral("Config/") + base + QStringLiteral(".def"), profondita + 1);
        int programma = 0;
        int minore = 0;
        // The target name has to end in program and release: "X04_12" gives program 4, release 12
        // and the firmware code "0412".
        const bool numeri = base.size() >= 5 && strict_integer(QStringView(base).mid(base.size() - 5, 2), programma)
            && strict_integer(QStringView(base).right(2), minore);
        // strict_integer lets a sign through, so a pair such as "-4" is caught by the negative
        // test.
        if (!numeri || programma < 0 || minore < 0) {
            log_config_error(not_an_integer(base));
            return LineResult::Error;
        }
        // The version comes from the name in the redirect, not from the release that
        // release_fallback settled on. It is set even when the nested load failed; only rinviato
        // tells the caller of that.
        version_->program_number = programma;
        version_->firmware_minor = minore;
        version_->firmware_code = two_digits(programma) + two_digits(minore);
        rinviato = caricato;
        return LineResult::End;
    }

    if (nv == 0 || cv[0] < u'0' || cv[0] > u'9') {
        log_config_error(QStringLiteral("'%1' is not a valid type in line '%2'").arg(valore.left(1), riga));
        return LineResult::Error;
    }

    const bool sezione = parentesi
        && (nome == QLatin1String("[SETUP]") || nome == QLatin1String("[CONFIG]")
            || nome == QLatin1String("[DATA]") || nome == QLatin1String("[ALTRO]"));
    if (sezione) {
        int numero = 0;
        if (!strict_integer(valore, numero)) {
            log_config_error(not_an_integer(valore));
            return LineResult::Error;
        }
        // The first group is open from the start, so [SETUP] sets its number and does not move g.
        if (nome == QLatin1String("[SETUP]")) {
            reg_setup_ = numero;
            return LineResult::Continue;
        }
        if (nome == QLatin1String("[CONFIG]"))
            reg_config_ = numero;
        else if (nome == QLatin1String("[DATA]"))
            reg_data_ = numero;
        else
            reg_altro_ = numero;
        // Groups advance by the order of the section lines, not by their names, so a definition
        // has to list its sections in sequence.
        if (g < ALTRO) {
            ++g;
            // An empty group carries the totals of the one before it.
            fine_voci_[static_cast<std::size_t>(g)] = fine_voci_[static_cast<std::size_t>(g - 1)];
            fine_byte_[static_cast<std::size_t>(g)] = fine_byte_[static_cast<std::size_t>(g - 1)];
        }
        return LineResult::Continue;
    }

    // The first digit is the type and the rest is the register, counted from 1 in the file and
    // from 0 in the table: "3120" is type 3, register 119. A type digit alone leaves register 0.
    const int tipo = cv[0] - u'0';
    int registro = 0;
    if (nv > 1) {
        const QStringView cifre(cv + 1, nv - 1);
        int numero = 0;
        const bool letto = strict_integer(cifre, numero);
        // Registers go on the wire as 16-bit addresses.
        if (!letto || numero < 1 || numero > 65536) {
            log_config_error(letto ? QStringLiteral("register %1 out of range").arg(numero) : not_an_integer(cifre));
            return LineResult::Error;
        }
        registro = numero - 1;
    }

    if (e >= limite_voci(build_))
        return LineResult::Continue; // the table is full: the line is read and skipped

    if (static_cast<int>(voci_def_.size()) <= e)
        voci_def_.emplace_back(); // entries before e are there, so this is entry e
    VoceDef& v = voci_def_[static_cast<std::size_t>(e)];
    v.def_nome = nome.toString();
    v.def_tipo = static_cast<quint8>(tipo);
    v.def_registro = registro;
    // Entries are packed without gaps: sizes 1, 2 and 4 give offsets 0, 1 and 3. An entry of size
    // 0 shares its offset with the next one.
    v.def_offset = o;
    o += type_size(tipo);
    ++e;
    fine_voci_[static_cast<std::size_t>(g)] = e;
    fine_byte_[static_cast<std::size_t>(g)] = o;
    return LineResult::Continue;
}

void ParameterModel::finish_load(int g)
{
    // Groups the file never opened take the totals of the last one that was, which makes them
    // empty instead of ending at 0.
    for (int k = g + 1; k < 4; ++k) {
        fine_voci_[static_cast<std::size_t>(k)] = fine_voci_[static_cast<std::size_t>(k - 1)];
        fine_byte_[static_cast<std::size_t>(k)] = fine_byte_[static_cast<std::size_t>(k - 1)];
    }
    // Only the two-channel KRV program, or a file that says so, keeps ALTRO.
    const int altro = profile(build_).altro_program;
    // Giving ALTRO the ends of DATA makes the group empty, though its entries stay in the vector.
    // A negative altro_program turns this rule off.
    if (altro >= 0 && reg_altro_ == 0 && version_->program_number != altro) {
        fine_voci_[ALTRO] = fine_voci_[DATA];
        fine_byte_[ALTRO] = fine_byte_[DATA];
    }
    // The image only grows. If it is large enough its bytes stay as they are; otherwise a new one
    // of zeros replaces it and the old values are not carried over.
    if (image_.size() < fine_byte_[ALTRO] + 1)
        image_ = QByteArray(fine_byte_[ALTRO] + 1, '\0');
    // Binding comes last because it relies on the final totals.
    assegna_codici();
}

void ParameterModel::salva_config_load() const
{
    // The presence of this file turns the dump on; its contents are not read.
    if (!QFileInfo(program_folder() + QStringLiteral("Ovilamp.dll")).exists())
        return;
    // QSaveFile puts the new text in place only on commit, so a failed write leaves an earlier
    // dump intact. An entry whose value is not held is written with nothing after the "=".
    QSaveFile file(data_folder() + QStringLiteral("Config_load.txt"));
    if (!file.open(QIODevice::WriteOnly)) {
        scrivi_log(QStringLiteral("Errore: salva_config_load (") + file.errorString() + u')');
        return;
    }
    for (int e = 0; e < entry_count() && e < static_cast<int>(voci_def_.size()); ++e) {
        const VoceDef& v = voci_def_[static_cast<std::size_t>(e)];
        file.write((v.def_nome + QStringLiteral(" = ") + text(e) + QStringLiteral("\r\n")).toUtf8());
    }
    if (!file.commit())
        scrivi_log(QStringLiteral("Errore: salva_config_load (") + file.errorString() + u')');
}

ParameterModel::Snapshot ParameterModel::snapshot() const
{
    return {voci_def_, voce_di_codice_, fine_voci_, fine_byte_, reg_setup_, reg_config_, reg_data_, reg_altro_,
            image_, decimali_, *version_};
}

// Entries, codes, totals and image describe one another, so they go back together. The version is
// written through the pointer, so a VersionState shared with the caller goes back as well.
void ParameterModel::ripristina(const Snapshot& s)
{
    voci_def_ = s.voci_def;
    voce_di_codice_ = s.voce_di_codice;
    fine_voci_ = s.fine_voci;
    fine_byte_ = s.fine_byte;
    reg_setup_ = s.reg_setup;
    reg_config_ = s.reg_config;
    reg_data_ = s.reg_data;
    reg_altro_ = s.reg_altro;
    image_ = s.image;
    decimali_ = s.decimali;
    *version_ = s.version;
}

// ---- parameter image ----------------------------------------------------------

QStringList ParameterModel::image_lines() const
{
    QStringList righe;
    // A line shorter than 32 bytes ends the list, and it may be empty: 40 bytes give lines of 32
    // and 8 bytes, 64 bytes give two full lines and an empty one.
    for (int inizio = 0;; inizio += kBytesPerLine) {
        const int n = std::min(kBytesPerLine, static_cast<int>(image_.size()) - inizio);
        righe.push_back(QString::fromLatin1(image_.mid(inizio, std::max(n, 0)).toHex().toUpper()));
        if (n < kBytesPerLine)
            break;
    }
    return righe;
}

// An index outside the image is logged and read as 0, which the caller cannot tell from a stored
// 0.
quint8 ParameterModel::leggi_byte(int i) const
{
    if (i < 0 || i >= image_.size()) {
        scrivi_log(QStringLiteral("Errore: estrazione dato:") + QString::number(i));
        return 0;
    }
    return static_cast<quint8>(image_[i]);
}

bool ParameterModel::scrivi_byte(int i, quint8 value)
{
    if (i < 0 || i >= image_.size())
        return false;
    image_[i] = static_cast<char>(value);
    return true;
}

bool ParameterModel::low_byte_first(int e) const
{
    // Here the position of the boundary entry decides: entries before it are low byte first, the
    // boundary entry itself and those after it are not.
    if (const auto confine = voce_di_codice(codice_confine(build_)))
        return e < *confine;
    // No boundary entry: the SETUP group is the low-byte-first part.
    return e < fine_voci_[SETUP];
}

codec::ByteOrder ParameterModel::byte_order(int e) const
{
    return low_byte_first(e) ? codec::ByteOrder::LowFirst : codec::ByteOrder::HighFirst;
}

// Decides by the entry's code instead of its position. Values are stored with byte_order and read
// back with this, so both must agree: codes below the boundary code belong before its entry in the
// definition.
codec::ByteOrder ParameterModel::decode_order(int e) const
{
    const VoceDef* v = entry(e);
    if (!v || !v->def_codice)
        return byte_order(e);
    return *v->def_codice < codice_confine(build_) ? codec::ByteOrder::LowFirst : codec::ByteOrder::HighFirst;
}

std::optional<int> ParameterModel::value_start(const VoceDef& v, codec::ByteOrder order) const
{
    if (type_size(v.def_tipo) == 0)
        return std::nullopt;
    const codec::ImageSpan span = codec::image_span(v.def_tipo, order);
    const int from = v.def_offset + span.from;
    // Comparing with the size less the span avoids a sum that could overflow. In an image of 10
    // bytes, a value of 4 bytes may start at 6 at the latest.
    if (from < 0 || span.size < 1 || from > image_.size() - span.size)
        return std::nullopt;
    return from;
}

std::optional<codec::Value> ParameterModel::read_value(const VoceDef& v, codec::ByteOrder order) const
{
    const auto from = value_start(v, order);
    if (!from)
        return std::nullopt;
    const int n = codec::image_span(v.def_tipo, order).size;
    return codec::from_image(v.def_tipo, QByteArrayView(image_.constData() + *from, n), order);
}

bool ParameterModel::put_value(const VoceDef& v, const codec::Value& value, codec::ByteOrder order)
{
    const auto from = value_start(v, order);
    // A value of another type could encode to another length, and replace would then shift every
    // byte after it.
    if (!from || value.type() != v.def_tipo)
        return false;
    image_.replace(*from, codec::image_span(v.def_tipo, order).size, codec::to_image(value, order));
    return true;
}

// ---- values ---------------------------------------------------------------------------

bool ParameterModel::log_conversion_error(int e, const QString& text) const
{
    const VoceDef* v = entry(e);
    scrivi_log(QStringLiteral("Errore: Conversione ") + (v ? v->def_nome : QString::number(e)) + QStringLiteral(" (")
               + text + u')');
    return false;
}

// Checks that the bytes of an entry decode to a finite number and marks it held. The decoded value
// is dropped, as later reads decode again. On a failure the held flag stays as it was.
void ParameterModel::converti_voce(int e)
{
    VoceDef* v = entry(e);
    if (!v) {
        log_conversion_error(e, QStringLiteral("entry %1 not in the table").arg(e));
        return;
    }
    if (type_size(v->def_tipo) == 0)
        return;
    const auto decoded = read_value(*v, decode_order(e));
    if (!decoded) {
        log_conversion_error(
            e, QStringLiteral("offset %1 beyond the image of %2 bytes").arg(v->def_offset).arg(image_.size()));
        return;
    }
    if (!decoded->finite()) {
        log_conversion_error(e, QStringLiteral("not a finite number"));
        return;
    }
    v->held = true;
}

void ParameterModel::converti_voci(int p, int n)
{
    // The range includes both ends, so n is one less than the number of entries: p = 5 and n = 2
    // convert 5, 6 and 7. A negative n converts nothing.
    for (int e = p; n >= 0 && e <= p + n; ++e)
        converti_voce(e);
}

// Decodes whatever the image holds, even for an entry not marked held; held_value is the variant
// that respects the mark.
std::optional<codec::Value> ParameterModel::value(int e) const
{
    const VoceDef* v = entry(e);
    return v ? read_value(*v, decode_order(e)) : std::nullopt;
}

std::optional<codec::Value> ParameterModel::held_value(int e) const
{
    const VoceDef* v = entry(e);
    return v && v->held ? read_value(*v, decode_order(e)) : std::nullopt;
}

std::optional<qint64> ParameterModel::held_integer(int e) const
{
    const auto v = held_value(e);
    if (!v)
        return std::nullopt;
    if (!v->is_real())
        return v->as_integer();
    // What an integer text of it would read as: none with a fraction or beyond 64 bits.
    const double x = v->as_real();
    // The limit lies just under 2 to the power 63, beyond which the cast to qint64 would be
    // undefined. 12.0 gives 12, while 12.5 gives nothing.
    if (!std::isfinite(x) || std::trunc(x) != x || std::fabs(x) >= 9.2e18)
        return std::nullopt;
    return static_cast<qint64>(x);
}

QString ParameterModel::text(int e) const
{
    const auto v = held_value(e);
    return v ? codec::to_text(*v).value_or(QString()) : QString();
}

std::optional<codec::Value> ParameterModel::parse_value(int e, const QString& text) const
{
    const VoceDef* v = entry(e);
    return v ? codec::parse_text(v->def_tipo, text) : std::nullopt;
}

QString ParameterModel::formatta_decimali(int channel, const QString& text) const
{
    const int d = decimali(channel);
    if (d == 0)
        return text;
    // The sign is set aside so that it does not count as a digit. With two decimals "1234" becomes
    // "12.34", "12" becomes "0.12" and "-5" becomes "-0.05".
    const bool negative = text.startsWith(u'-');
    const QString digits = negative ? text.mid(1) : text;
    const int l = static_cast<int>(digits.size());
    QString r = d < l ? digits.left(l - d) + u'.' + digits.right(d)
                      : QStringLiteral("0.") + QString(d - l, u'0') + digits;
    return negative ? u'-' + r : r;
}

void ParameterModel::set_decimali(int channel, int d)
{
    if (channel < 0 || channel > 1)
        return;
    decimali_[static_cast<std::size_t>(channel)] = std::clamp(d, 0, 4);
}

int ParameterModel::decimali(int channel) const
{
    return (channel == 0 || channel == 1) ? decimali_[static_cast<std::size_t>(channel)] : 0;
}

// Two decimals give "0.00", none gives "0".
QString ParameterModel::formato_peso(int channel) const
{
    const int d = decimali(channel);
    return d == 0 ? QStringLiteral("0") : QStringLiteral("0.") + QString(d, u'0');
}

ParameterModel::StoreResult ParameterModel::encode_value(int e, const QString& text)
{
    const VoceDef* v = entry(e);
    if (!v)
        return StoreResult::NoEntry;
    if (type_size(v->def_tipo) == 0)
        return StoreResult::Ok; // nothing is stored for these types, whatever the text
    const auto parsed = parse_value(e, text);
    if (!parsed)
        return StoreResult::InvalidNumber;
    return store_value(e, *parsed);
}

ParameterModel::StoreResult ParameterModel::store_value(int e, const codec::Value& value)
{
    VoceDef* v = entry(e);
    if (!v)
        return StoreResult::NoEntry;
    if (value.type() != v->def_tipo)
        return StoreResult::InvalidNumber;
    if (type_size(v->def_tipo) == 0)
        return StoreResult::Ok; // nothing is stored for these types
    if (!put_value(*v, value, byte_order(e)))
        return StoreResult::BeyondImage;
    // Set only once the value is in the image, so a refused store never makes an entry show as
    // held.
    v->held = true;
    return StoreResult::Ok;
}

// Takes the bytes with the order used for storing and does not ask whether the entry is held.
std::optional<QByteArray> ParameterModel::wire_value(int e) const
{
    const VoceDef* v = entry(e);
    const auto value = v ? read_value(*v, byte_order(e)) : std::nullopt;
    if (!value)
        return std::nullopt;
    return codec::to_wire(*value);
}

// Does not mark the entry held. After bytes from the wire, converti_voce has to run before
// held_value and text() show an entry that was not held already.
bool ParameterModel::store_wire(int e, QByteArrayView bytes)
{
    const VoceDef* v = entry(e);
    const auto value = v ? codec::from_wire(v->def_tipo, bytes) : std::nullopt;
    return value && put_value(*v, *value, byte_order(e));
}

} // namespace qv
