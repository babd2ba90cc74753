// Every definition file we ship must load cleanly in its build and describe a
// register layout that the block reads and single requests can rely on.
#include "builds/profile.h"
#include "unit/model_fixture.h"

#include <QFileInfo>

#include <map>

namespace qv::test {
namespace {

// Adjacent literals are joined by the compiler, so QV_SOURCE_DIR has to be a string literal macro.
// The closing slash lets a file name be appended directly.
const QString kShipped = QStringLiteral(QV_SOURCE_DIR "/data/Config/");

// The first three letters choose the build, and whatever is neither RBQ nor HZL falls to A: the
// KRV files, but also numeric names such as 62601 and 41005. A new prefix belonging to B or C
// needs a line here, or its files are loaded and judged by the rules of A.
Build build_of(const QString& file)
{
    if (file.startsWith("RBQ"))
        return Build::B;
    if (file.startsWith("HZL"))
        return Build::C;
    return Build::A;
}

// A missing or empty folder gives an empty list, and the tests that loop over it would then pass
// without checking a file. EveryModelIsServed is the one that fails in that case, because it asks
// for files by name.
QStringList shipped_files()
{
    QStringList files = QDir(kShipped).entryList({"*.def"}, QDir::Files, QDir::Name);
    return files;
}

// Works on copies in the test folder, so a test can load, log and store values while the source
// tree stays as it is.
class ShippedFiles : public ModelFolder {
protected:
    // QFile::copy refuses to overwrite, so a name already present in the folder fails here. A
    // fatal failure in SetUp keeps the test body from running on an incomplete set.
    void SetUp() override
    {
        ModelFolder::SetUp();
        for (const QString& f : shipped_files())
            ASSERT_TRUE(QFile::copy(kShipped + f, config(f)));
    }
};

TEST_F(ShippedFiles, EveryModelIsServed)
{
    const QStringList files = shipped_files();
    // Names a minimum, not the whole set: a further shipped file passes here and is still picked
    // up by the loops of the other tests.
    for (const char* f : {"KRV01_06.def", "KRV01_12.def", "KRV03_06.def", "KRV08_10.def", "KRV09_10.def",
                          "KRV12_10.def", "KRV14_10.def", "62601_06.def", "41005_10.def", "RBQ03_10.def",
                          "RBQ06_08.def", "RBQ07_20.def", "HZL01_06.def"})
        EXPECT_TRUE(files.contains(QString::fromLatin1(f))) << f;
}

TEST_F(ShippedFiles, LoadCleanlyWithAConsistentRegisterLayout)
{
    for (const QString& file : shipped_files()) {
        SCOPED_TRACE(file.toStdString());
        QFile raw(config(file));
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        // Equal counts mean that no line feed stands without its carriage return. With the check
        // before it and the one after it, each line ends in CRLF and no blank line lies between
        // two others.
        EXPECT_EQ(bytes.count("\r\n"), bytes.count('\n'));
        EXPECT_FALSE(bytes.contains("\r\n\r\n"));

        const Build build = build_of(file);
        // Sink, version and model are made anew for each file, so a message found below belongs to
        // the file in the trace.
        RecordingSink sink;
        VersionState v;
        // The name carries the version at fixed places: RBQ07_20.def gives program 7 and firmware
        // minor 20, and 62601_06.def gives 1 and 6.
        v.program_number = file.mid(3, 2).toInt();
        v.firmware_minor = file.mid(6, 2).toInt();
        ParameterModel m(build, &sink, &v);
        // The log lies in the folder shared by the whole loop. Without the removal, a line logged
        // for one file would be held against the next.
        QFile::remove(folder() + "logfile.txt");
        ASSERT_TRUE(m.carica_config(config(file)));
        EXPECT_TRUE(sink.plain.isEmpty()) << sink.plain.join(", ").toStdString();
        EXPECT_TRUE(sink.errors.isEmpty());
        EXPECT_TRUE(log_text().isEmpty()) << log_text().toStdString();

        // Sections in order, each with entries; the image covers them all.
        EXPECT_GT(m.fine_voci(0), 0);
        // fine_voci(g) is the index just past the last entry of section g, and so the first entry
        // of section g + 1. Sections 1 and 2 must hold something, while the last one may be empty,
        // hence the GE further down.
        EXPECT_GT(m.fine_voci(1), m.fine_voci(0));
        EXPECT_GT(m.fine_voci(2), m.fine_voci(1));
        EXPECT_GE(m.fine_voci(3), m.fine_voci(2));
        EXPECT_EQ(m.image().size(), m.fine_byte(3) + 1);
        // Setup records and block reads move whole registers.
        for (int g = 0; g < 3; ++g)
            EXPECT_EQ(m.fine_byte(g) % 2, 0) << "group " << g;
        if (build == Build::C)
            EXPECT_LE(m.fine_byte(1) - m.fine_byte(0), 96); // three 32-byte chunks

        // Identification reads one register at reg_config; the command
        // register is the next one.
        const auto firmware = m.voce_di_codice(codice_confine(build));
        ASSERT_TRUE(firmware);
        // The boundary code must sit on the first entry of section 1, since the end of section 0
        // is exclusive. The register, type and ordering checks below all build on this index.
        EXPECT_EQ(*firmware, m.fine_voci(0));
        EXPECT_EQ(m.entry(*firmware)->def_registro, m.reg_config());
        EXPECT_EQ(m.entry(*firmware)->def_tipo, 2);
        const auto command = m.voce_di_codice(codice_confine(build) + 1);
        ASSERT_TRUE(command);
        EXPECT_EQ(*command, *firmware + 1);
        EXPECT_EQ(m.entry(*command)->def_registro, m.reg_config() + 1);

        // Setup codes before the boundary entry, the rest after it.
        std::map<int, int> owner; // register -> entry
        for (int e = 0; e < m.entry_count(); ++e) {
            const VoceDef& d = *m.entry(e);
            SCOPED_TRACE(d.def_nome.toStdString());
            // Entries without a code are left out. For the others both sides must agree: a code
            // below the boundary placed after the firmware entry fails, and so does a higher code
            // placed before it.
            if (d.def_codice)
                EXPECT_EQ(e < *firmware, *d.def_codice < codice_confine(build));
            const int size = m.type_size(d.def_tipo);
            const bool block = e >= m.fine_voci(0) && e < m.fine_voci(2);
            // Only sections 1 and 2 are read as blocks. Sections 0 and 3 may place their registers
            // freely, as long as none is used twice.
            if (block) {
                // Block reads map registers 1:1 onto image bytes.
                const int group = e < m.fine_voci(1) ? 1 : 2;
                const int start = group == 1 ? m.reg_config() : m.reg_data();
                EXPECT_TRUE(size == 2 || size == 4);
                // Two image bytes make one register, so an entry 6 bytes into its section must
                // name the section's start register plus 3. A type whose image size differs from
                // its size on the wire, such as type 7 with eight bytes for one register, would
                // shift what follows it, which is why only sizes 2 and 4 are accepted.
                EXPECT_EQ(d.def_registro, start + (d.def_offset - m.fine_byte(group - 1)) / 2);
            }
            // Register 0 stands for no register. Such entries skip the ownership check, where a
            // second filler would otherwise count as a duplicate.
            if (d.def_registro == 0) {
                EXPECT_EQ(size, 0) << "only storage-free fillers go without a register";
                continue;
            }
            // Every register of an entry is claimed, not just the first: a 32-bit value at 40 also
            // takes 41, and one starting at 499 would be caught on 500.
            for (int r = 0; r < ParameterModel::type_registers(d.def_tipo); ++r) {
                const int reg = d.def_registro + r;
                EXPECT_TRUE(owner.emplace(reg, e).second) << "register " << reg << " used twice";
                EXPECT_FALSE(reg >= 500 && reg <= 502) << "instrument command register";
                EXPECT_FALSE(reg == 9900 || reg == 9901) << "boot register";
            }
        }

        // Linearisation is set up by its signal and weight; the division
        // step is written before the decimals.
        if (build != Build::C) {
            // Build B numbers the first channel's names and build A does not: CAL_VALDIV1 against
            // CAL_VALDIV. The names in the last loop of this branch carry no number in either
            // build.
            const QString suffix = build == Build::B ? "1" : "";
            const auto valdiv = m.voce_di_codice(m.cerca_codice("CAL_VALDIV" + suffix));
            const auto decimal = m.voce_di_codice(m.cerca_codice("CAL_DECIMAL" + suffix));
            ASSERT_TRUE(valdiv && decimal);
            EXPECT_LT(*valdiv, *decimal);
            for (const char* name : {"CFG_PUNTIZERO", "CFG_PUNTIFS", "WGT_PUNTI", "CAL_ZERO_LINEAR"})
                EXPECT_TRUE(m.voce_di_codice(m.cerca_codice(QString::fromLatin1(name) + suffix))) << name;
            for (const char* name : {"WGT_STATUS", "POWER_VOLT", "CFG_COMMAND"})
                EXPECT_TRUE(m.voce_di_codice(m.cerca_codice(QString::fromLatin1(name)))) << name;
        } else {
            EXPECT_EQ(m.entry_count(), kRigaCodiciC);
            EXPECT_LT(*m.voce_di_codice(20), *m.voce_di_codice(21));
            // Build C is checked by number instead of by name: each code from 0 up to the count
            // must have an entry.
            for (int code = 0; code < numero_codici(Build::C); ++code)
                EXPECT_TRUE(m.voce_di_codice(code)) << "code " << code;
        }
    }
}

// A filter preset writes its four values into the entries the file gives
// them: each must come back whole (a 4000 in one byte would read 160).
TEST_F(ShippedFiles, EveryFilterPresetFitsItsEntries)
{
    for (const QString& file : shipped_files()) {
        SCOPED_TRACE(file.toStdString());
        const Build build = build_of(file);
        VersionState v;
        v.program_number = file.mid(3, 2).toInt();
        ParameterModel m(build, &sink_, &v);
        ASSERT_TRUE(m.carica_config(config(file)));
        const BuildProfile& p = profile(build);
        const QString prefix = build == Build::A ? file.left(3) : QString();
        const FilterCodes& codes = p.filter;
        // The presets depend on the model, so each file is tried with those of its own prefix and
        // program number. Build A alone passes a prefix, for example 626 with program 1.
        for (const FilterPreset& preset : p.filter_presets(prefix, v.program_number)) {
            const std::pair<int, int> values[] = {{codes.average, preset.average},
                                                  {codes.time_monot, preset.time_monot},
                                                  {codes.time_oscill, preset.time_oscill},
                                                  {codes.range_oscill, preset.range_oscill}};
            for (const auto& [code, value] : values) {
                const auto e = m.voce_di_codice(code);
                ASSERT_TRUE(e) << "code " << code;
                SCOPED_TRACE(m.entry(*e)->def_nome.toStdString() + " = " + std::to_string(value));
                ASSERT_EQ(m.encode_value(*e, QString::number(value)), ParameterModel::StoreResult::Ok);
                // Reading back is what proves the fit, because the codec wraps integers to their
                // width: 256 in a type 1 entry comes back as 0.
                EXPECT_EQ(m.value(*e)->as_integer(), value);
            }
        }
    }
}

TEST_F(ShippedFiles, ModelRulesSeeWhatTheyNeed)
{
    struct Case { const char* file; Build build; std::vector<const char*> present; std::vector<const char*> absent; };
    // KRV01_12 and KRV01_06 share a program number but differ in CLOCK_ACTIVE and COM_EOL, so a
    // rule about these has to look at the loaded file and not at the program number.
    const Case cases[] = {
        {"KRV08_10.def", Build::A, {"CAL_CAPAC2", "CAL_X_LINEAR22", "CFG_PUNTIFS2", "WGT_NETTO2", "OFFSETFS4"},
         {"ANA_MODE"}},
        {"KRV12_10.def", Build::A, {"COM_BYTE"}, {"DOS_MODE"}},
        {"KRV14_10.def", Build::A, {"DOS_MODE", "DOS_MAX", "DOS_PRESET", "DOS_FLY", "DOS_TIME"}, {"IO_OUTPARAM1"}},
        {"KRV01_12.def", Build::A, {"CLOCK_ACTIVE", "COM_EOL", "CAL_RANGE1", "USR_OFFANA"}, {}},
        {"KRV01_06.def", Build::A, {"OP_MODE", "USR_FSANA", "COM_IPADDR4"}, {"CLOCK_ACTIVE", "COM_EOL"}},
        {"62601_06.def", Build::A, {"FUN_LED1", "FUN_LED4", "PROT_ETH"}, {"VAL_KEY1"}},
        {"41005_10.def", Build::A, {"PROT_ETH", "MODE_ETH"}, {"COPY_FIELDBUS"}},
        {"RBQ06_08.def", Build::B, {"CAL_CAPAC2", "CAL_X_LINEAR25", "CFG_PUNTIFS2", "WGT_NETTO2", "WGT_STATUS2"}, {}},
        {"RBQ07_20.def", Build::B, {"COM_MODULI", "FUN_BASESCREEN", "VAL_INOUT", "VAL_TS_X"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        VersionState v;
        v.program_number = QString::fromLatin1(c.file).mid(3, 2).toInt();
        ParameterModel m(c.build, &sink_, &v);
        ASSERT_TRUE(m.carica_config(config(QString::fromLatin1(c.file))));
        for (const char* n : c.present)
            EXPECT_TRUE(m.voce_di_codice(m.cerca_codice(QString::fromLatin1(n)))) << n;
        for (const char* n : c.absent)
            EXPECT_FALSE(m.voce_di_codice(m.cerca_codice(QString::fromLatin1(n)))) << n;
    }
}

TEST_F(ShippedFiles, RedirectsAndFallbacks)
{
    struct Case { Build build; const char* requested; const char* version; const char* real; };
    // Two outcomes are mixed here. KRV08_12 and RBQ07_24 also have their version rewritten to that
    // of the real file, 0810 and 0720. KRV01_15, KRV01_11 and 41005_12 keep the requested version
    // and only borrow an older layout: 15 takes 12, while 11 lies below 12 and takes 06.
    const Case cases[] = {
        {Build::A, "KRV08_12.def", "0810", "KRV08_10.def"},
        {Build::A, "KRV08_15.def", "0810", "KRV08_10.def"},
        {Build::A, "KRV01_15.def", "0115", "KRV01_12.def"},
        {Build::A, "KRV01_11.def", "0111", "KRV01_06.def"},
        {Build::A, "41005_12.def", "0512", "41005_10.def"},
        {Build::B, "RBQ07_24.def", "0720", "RBQ07_20.def"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.requested);
        const QString req = QString::fromLatin1(c.requested);
        VersionState v{req.mid(3, 2).toInt(), req.mid(6, 2).toInt(), req.mid(3, 2) + req.mid(6, 2)};
        ParameterModel m(c.build, &sink_, &v);
        ASSERT_TRUE(m.carica_config(config(req)));
        // Loading may change v through the pointer, so it is compared before the second model,
        // which shares it, loads its file.
        EXPECT_EQ(v.firmware_code, c.version);
        ParameterModel direct(c.build, &sink_, &v);
        ASSERT_TRUE(direct.carica_config(config(QString::fromLatin1(c.real))));
        // Equal entry count and image end serve as the sign that both loads used the same
        // definition; the entries themselves are not compared.
        EXPECT_EQ(m.entry_count(), direct.entry_count());
        EXPECT_EQ(m.fine_byte(3), direct.fine_byte(3));
    }
}

} // namespace
} // namespace qv::test
