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
    // The image holds a value read from the instrument or typed for it.
    // Until then the entry shows no text, whatever bytes lie there.
    bool held = false;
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
    // `version` may point at state owned elsewhere; when null the model
    // keeps its own. `sink` may be null (messages are then dropped).
    ParameterModel(Build build, MessageSink* sink, VersionState* version = nullptr);

    ParameterModel(const ParameterModel&) = delete;
    ParameterModel& operator=(const ParameterModel&) = delete;

    Build build() const { return build_; }
    VersionState& version() { return *version_; }
    const VersionState& version() const { return *version_; }
    void set_sink(MessageSink* sink) { sink_ = sink; }

    // ---- catalogue and binding ------------------------------------------
    // Code of a catalogue name (builds A and B); a miss shows "ERRORE NOME:"
    // and returns numero_codici(build), which no map slot holds.
    int cerca_codice(const QString& nome);
    // Binds every entry to its code: by name in A and B, by position in C.
    void assegna_codici();
    std::optional<int> voce_di_codice(int codice) const;
    std::optional<Codice> def_codice(int entry) const;

    // ---- definition files ------------------------------------------------
    // program folder + "Config/" + prefix + PP + "_" + mm + ".def"
    static QString definition_path(const QString& prefix, int program, int release);
    // The path that the release fallback arrives at (itself when it exists
    // or when the release digits cannot be stepped down).
    static QString release_fallback(const QString& path);
    // Loads a definition file. False when the file was missing (the error
    // box was shown) or a line could not be parsed (logged; the image and
    // the codes are then left as they were).
    bool carica_config(const QString& path);
    // The definition dump "Config_load.txt", only when the factory marker
    // file sits in the program folder.
    void salva_config_load() const;

    int entry_count() const { return fine_voci_[ALTRO]; }
    const std::vector<VoceDef>& voci_def() const { return voci_def_; }
    // Entry e when 0 <= e < entry_count(), else null.
    const VoceDef* entry(int e) const;
    VoceDef* entry(int e);
    int fine_voci(int group) const;
    int fine_byte(int group) const;
    int reg_setup() const { return reg_setup_; }
    int reg_config() const { return reg_config_; }
    int reg_data() const { return reg_data_; }
    int reg_altro() const { return reg_altro_; }
    // A new connection forgets the section sizes until its instrument is
    // identified, so nothing is read by the old file's layout.
    void forget_section_sizes() { fine_byte_[SETUP] = fine_byte_[CONFIG] = fine_byte_[DATA] = 0; }
    // Before any file is loaded identification reads reg_config.
    void set_reg_config(int reg) { reg_config_ = reg; }
    void set_reg_setup(int reg) { reg_setup_ = reg; }

    // Image bytes of a type (types 7 only count in build C).
    int type_size(int type) const;
    // Holding registers an entry occupies on the wire: 2 for types 4..6.
    static int type_registers(int type) { return codec::wire_registers(type); }

    // ---- parameter image ---------------------------------------------------
    const QByteArray& image() const { return image_; }
    void set_image(const QByteArray& bytes) { image_ = bytes; }
    // The hex view: 32 bytes per line, upper case; the last line holds the
    // remainder and is present even when empty.
    QStringList image_lines() const;
    // The byte at i; beyond the image logs "Errore: estrazione dato:" + i
    // and gives 0.
    quint8 leggi_byte(int i) const;
    // False (and nothing written) beyond the image.
    [[nodiscard]] bool scrivi_byte(int i, quint8 value);

    // Setup entries (before the entry of the boundary code) are kept low
    // byte first, the others high byte first. Decoding asks a coded entry's
    // code instead of its position; the two agree for every shipped file and
    // part only when a file puts a name on the other side of the boundary.
    bool low_byte_first(int entry) const;

    // ---- the whole model at one moment ------------------------------------------
    // What a restore that does not go through puts back: the definition, its
    // code maps and the image, exactly as they were.
    struct Snapshot {
        std::vector<VoceDef> voci_def;
        std::vector<std::optional<int>> voce_di_codice;
        std::array<int, 4> fine_voci {};
        std::array<int, 4> fine_byte {};
        int reg_setup = 0, reg_config = 0, reg_data = 0, reg_altro = 0;
        QByteArray image;
        std::array<int, 2> decimali {};
        VersionState version;
    };
    Snapshot snapshot() const;
    void ripristina(const Snapshot& s);

    // ---- values -------------------------------------------------------------
    // All of them go through the value codec (model/value_codec.h). The
    // image is the only store of a value; its text is made from it on demand.
    //
    // Entry e's image bytes become its held value: logged, and the entry left
    // as it was, when they lie beyond the image or are not a finite number.
    // Types that store nothing are left alone.
    void converti_voce(int e);
    void converti_voci(int p, int n);
    // The value entry e holds in the image, in the byte order decoding uses.
    // None when its type stores nothing here or its bytes lie beyond the image.
    std::optional<codec::Value> value(int e) const;
    // The same, only once the entry holds a value read or typed.
    std::optional<codec::Value> held_value(int e) const;
    // The held value when it is a whole number (a real only without a fraction).
    std::optional<qint64> held_integer(int e) const;
    // The held value as text: an integer count or a real's shortest text;
    // empty until a value is held, or when it is not a finite number.
    QString text(int e) const;
    // The one way a text becomes entry e's value: integer text for the
    // integer types, decimal text for 6 and 7 (cut to the type's width, as
    // the image and the wire do). None for no entry or a text its type does
    // not take.
    std::optional<codec::Value> parse_value(int e, const QString& text) const;

    QString formatta_decimali(int channel, const QString& text) const;
    void set_decimali(int channel, int decimals);
    int decimali(int channel) const;
    QString formato_peso(int channel) const;

    // Puts a value text into the image for entry e, in that entry's byte
    // order, and the entry then holds it. A type that stores nothing takes
    // any text.
    enum class StoreResult { Ok, NoEntry, InvalidNumber, BeyondImage };
    StoreResult encode_value(int e, const QString& text);
    // The same for a value already parsed; one of another type is refused.
    StoreResult store_value(int e, const codec::Value& value);
    // The entry's value as it travels in a single register read or write: 2
    // bytes (4 for types 4..6), most significant first. None beyond the image
    // or when the type stores nothing.
    std::optional<QByteArray> wire_value(int e) const;
    // The reverse, for a single read's answer or a write's data: the value
    // in those register bytes goes into the image (a build C type 7 register
    // becomes the whole double). False when the byte count does not fit the
    // type or the entry lies beyond the image.
    [[nodiscard]] bool store_wire(int e, QByteArrayView bytes);

private:
    enum class LineResult { Continue, End, Error };

    bool load(const QString& path, int depth);
    // The lines are views into the file's text, which outlives the load.
    LineResult read_line(QStringView line, const QList<QStringView>& lines, int& index, int depth, int& e, int& o,
                         int& g, bool& redirected);
    void finish_load(int g);
    void log_config_error(const QString& text) const;
    bool log_conversion_error(int e, const QString& text) const;
    codec::ByteOrder byte_order(int e) const;
    codec::ByteOrder decode_order(int e) const;
    // Where the bytes of v's value start in the image; none when they do not
    // fit in it or its type stores nothing in this build.
    std::optional<int> value_start(const VoceDef& v, codec::ByteOrder order) const;
    std::optional<codec::Value> read_value(const VoceDef& v, codec::ByteOrder order) const;
    bool put_value(const VoceDef& v, const codec::Value& value, codec::ByteOrder order);

    Build build_;
    MessageSink* sink_;
    VersionState own_version_;
    VersionState* version_;

    std::vector<VoceDef> voci_def_;
    std::vector<std::optional<int>> voce_di_codice_;
    std::array<int, 4> fine_voci_{};
    std::array<int, 4> fine_byte_{};
    int reg_setup_ = 0;
    int reg_config_ = 9000;
    int reg_data_ = 0;
    int reg_altro_ = 0;

    QByteArray image_;
    std::array<int, 2> decimali_{};
};

} // namespace qv
