#pragma once
// The definition table of the loaded device file, its code maps and the
// parameter image. One instance per configurator (and one per simulated
// instrument): nothing here is global, so several can live in one process.

#include "builds/catalogue.h"
#include "builds/profile.h"
#include "builds/variant.h"
#include "model/messages.h"
#include "model/value_codec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace qv {

// One line of a definition file.
struct VoceDef {
    QString def_nome;
    quint8 def_tipo = 0;
    int def_registro = 0;               // 0-based holding register; 0 = none
    int def_offset = 0;                 // byte offset in the parameter image
    QString def_valore;                 // decimal text, empty until decoded
    std::optional<Codice> def_codice;   // none for fillers and unknown names
};

// Program and release of the instrument. Identification sets them; a
// redirect in a definition file changes them.
struct VersionState {
    int program_number = 1;
    int firmware_minor = 6;
    QString firmware_code = QStringLiteral("0106");
};

// What a build assumes before an instrument is identified.
inline VersionState default_version(const BuildProfile& p)
{
    return VersionState{p.default_program, p.default_release,
                        QStringLiteral("%1%2").arg(p.default_program, 2, 10, QLatin1Char('0')).arg(p.default_release, 2, 10, QLatin1Char('0'))};
}

// Groups of a definition file, in file order.
enum Gruppo { SETUP = 0, CONFIG = 1, DATA = 2, ALTRO = 3 };

class ParameterModel {
public:
    // `versione` may point at state owned elsewhere; when null the model
    // keeps its own. `sink` may be null (messages are then dropped).
    ParameterModel(Build build, MessageSink* sink, VersionState* versione = nullptr);

    ParameterModel(const ParameterModel&) = delete;
    ParameterModel& operator=(const ParameterModel&) = delete;

    Build build() const { return build_; }
    VersionState& versione() { return *versione_; }
    const VersionState& versione() const { return *versione_; }
    void set_sink(MessageSink* sink) { sink_ = sink; }

    // ---- catalogue and binding ------------------------------------------
    // Code of a catalogue name (builds A and B); a miss shows "ERRORE NOME:"
    // and returns numero_codici(build), which no map slot holds.
    int cerca_codice(const QString& nome);
    // Binds every entry to its code: by name in A and B, by position in C.
    void assegna_codici();
    std::optional<int> voce_di_codice(int codice) const;
    std::optional<Codice> def_codice(int voce) const;

    // ---- definition files ------------------------------------------------
    // program folder + "Config/" + prefix + PP + "_" + mm + ".def"
    static QString percorso_definizione(const QString& prefisso, int programma, int release);
    // The path that the release fallback arrives at (itself when it exists
    // or when the release digits cannot be stepped down).
    static QString applica_fallback(const QString& percorso);
    // Loads a definition file. False when the file was missing (the error
    // box was shown) or a line could not be parsed (logged; the image and
    // the codes are then left as they were).
    bool carica_config(const QString& percorso);
    // The definition dump "Config_load.txt", only when the factory marker
    // file sits in the program folder.
    void salva_config_load() const;

    int numero_voci() const { return fine_voci_[ALTRO]; }
    const std::vector<VoceDef>& voci_def() const { return voci_def_; }
    // Entry e when 0 <= e < numero_voci(), else null.
    const VoceDef* voce(int e) const;
    VoceDef* voce(int e);
    int fine_voci(int gruppo) const;
    int fine_byte(int gruppo) const;
    int reg_setup() const { return reg_setup_; }
    int reg_config() const { return reg_config_; }
    int reg_data() const { return reg_data_; }
    int reg_altro() const { return reg_altro_; }
    // A new connection forgets the section sizes until its instrument is
    // identified, so nothing is read by the old file's layout.
    void azzera_fine_byte() { fine_byte_[SETUP] = fine_byte_[CONFIG] = fine_byte_[DATA] = 0; }
    // Before any file is loaded identification reads reg_config.
    void set_reg_config(int reg) { reg_config_ = reg; }
    void set_reg_setup(int reg) { reg_setup_ = reg; }

    // Image bytes of a type (types 7 only count in build C).
    int dimensione_tipo(int tipo) const;
    // Holding registers an entry occupies on the wire: 2 for types 4..6.
    static int registri_tipo(int tipo) { return codec::wire_registers(tipo); }

    // ---- parameter image ---------------------------------------------------
    const QByteArray& immagine() const { return immagine_; }
    void set_immagine(const QByteArray& bytes) { immagine_ = bytes; }
    // The hex view: 32 bytes per line, upper case; the last line holds the
    // remainder and is present even when empty.
    QStringList righe_immagine() const;
    // The byte at i; beyond the image logs "Errore: estrazione dato:" + i
    // and gives 0.
    quint8 leggi_byte(int i) const;
    // False (and nothing written) beyond the image.
    [[nodiscard]] bool scrivi_byte(int i, quint8 valore);

    // Setup entries (before the entry of the boundary code) are kept low
    // byte first, the others high byte first. Decoding asks a coded entry's
    // code instead of its position; the two agree for every shipped file and
    // part only when a file puts a name on the other side of the boundary.
    bool basso_per_primo(int voce) const;

    // ---- the whole model at one moment ------------------------------------------
    // What a restore that does not go through puts back: the definition, its
    // code maps and the image, exactly as they were.
    struct Istantanea {
        std::vector<VoceDef> voci_def;
        std::vector<std::optional<int>> voce_di_codice;
        std::array<int, 4> fine_voci {};
        std::array<int, 4> fine_byte {};
        int reg_setup = 0, reg_config = 0, reg_data = 0, reg_altro = 0;
        QByteArray immagine;
        std::array<int, 2> decimali {};
        VersionState versione;
    };
    Istantanea istantanea() const;
    void ripristina(const Istantanea& s);

    // ---- conversions -------------------------------------------------------
    // All of them go through the value codec (model/value_codec.h).
    // def_valore of entry e from its image bytes; left alone for types that
    // store nothing, logged when beyond the image or not finite.
    void converti_voce(int e);
    void converti_voci(int p, int n);
    // The value entry e holds in the image, in the byte order decoding uses.
    // None when its type stores nothing here or its bytes lie beyond the image.
    std::optional<codec::Value> valore(int e) const;

    QString formatta_decimali(int canale, const QString& testo) const;
    void set_decimali(int canale, int decimali);
    int decimali(int canale) const;
    QString formato_peso(int canale) const;

    // Puts a value text (integer, or decimal for types 6 and 7) into the
    // image for entry e in that entry's byte order. Does not touch
    // def_valore. A type that stores nothing takes any text.
    enum class EsitoCodifica { Ok, NessunaVoce, NumeroNonValido, FuoriImmagine };
    EsitoCodifica codifica_valore(int e, const QString& testo);
    // The same for a value already parsed; one of another type is refused.
    EsitoCodifica memorizza_valore(int e, const codec::Value& valore);
    // The entry's value as it travels in a single register read or write: 2
    // bytes (4 for types 4..6), most significant first. None beyond the image
    // or when the type stores nothing.
    std::optional<QByteArray> valore_wire(int e) const;
    // The reverse, for a single read's answer or a write's data: the value
    // in those register bytes goes into the image (a build C type 7 register
    // becomes the whole double). False when the byte count does not fit the
    // type or the entry lies beyond the image.
    [[nodiscard]] bool scrivi_wire(int e, QByteArrayView dati);

private:
    enum class EsitoRiga { Continua, Fine, Errore };

    bool carica(const QString& percorso, int profondita);
    // The lines are views into the file's text, which outlives the load.
    EsitoRiga elabora_riga(QStringView riga, const QList<QStringView>& righe, int& indice,
                           int profondita, int& e, int& o, int& g, bool& rinviato);
    void fine_file(int g);
    void log_errore_config(const QString& testo) const;
    bool imposta_errore_conversione(int e, const QString& testo) const;
    codec::ByteOrder ordine(int e) const;
    codec::ByteOrder ordine_lettura(int e) const;
    // Where the bytes of v's value start in the image; none when they do not
    // fit in it or its type stores nothing in this build.
    std::optional<int> inizio_valore(const VoceDef& v, codec::ByteOrder ordine) const;
    std::optional<codec::Value> leggi_valore(const VoceDef& v, codec::ByteOrder ordine) const;
    bool scrivi_valore(const VoceDef& v, const codec::Value& valore, codec::ByteOrder ordine);

    Build build_;
    MessageSink* sink_;
    VersionState versione_propria_;
    VersionState* versione_;

    std::vector<VoceDef> voci_def_;
    std::vector<std::optional<int>> voce_di_codice_;
    std::array<int, 4> fine_voci_{};
    std::array<int, 4> fine_byte_{};
    int reg_setup_ = 0;
    int reg_config_ = 9000;
    int reg_data_ = 0;
    int reg_altro_ = 0;

    QByteArray immagine_;
    std::array<int, 2> decimali_{};
};

} // namespace qv
