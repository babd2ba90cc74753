// One value, three ways over the link: a build C cell factor read in the
// setup block as its double, read alone as one register and written alone
// as one register must mean the same number to the configurator and to the
// instrument.

#include "link/frames.h"
#include "model/value_codec.h"
#include "support/link_rig.h"

#include <gtest/gtest.h>

using namespace qv;
using namespace qv::test;
using sim::RequestKind;

namespace {

QString hexline(const QByteArray& frame)
{
    return QString::fromLatin1((frame + checksum(frame)).toHex(' ').toUpper());
}

int entry_named(const ParameterModel& m, const char* name)
{
    for (int e = 0; e < m.entry_count(); ++e)
        if (m.entry(e)->def_nome == QLatin1String(name))
            return e;
    return -1;
}

QByteArray double_bytes(const char* text)
{
    return codec::to_image(*codec::parse_text(7, text), codec::ByteOrder::LowFirst);
}

} // namespace

TEST(EngineCodec, BuildCCellFactorAgreesInBlockSingleReadAndSingleWrite)
{
    LinkRig rig("HZL", 1, 6, Build::C);
    ASSERT_TRUE(rig.ok());
    const auto on_instrument = [&](auto f) { return rig.sim->with([&](sim::Instrument& in) { return f(in); }); };
    ASSERT_TRUE(on_instrument([](sim::Instrument& in) { return in.set_value("CELL_FACTOR2", "1.2345"); }));
    ASSERT_TRUE(rig.connect());

    const int e = entry_named(rig.model, "CELL_FACTOR2");
    ASSERT_GE(e, 0);
    VoceDef& v = *rig.model.entry(e);
    ASSERT_EQ(v.def_tipo, 7);
    ASSERT_TRUE(v.def_codice);
    ASSERT_GT(v.def_registro, 0);
    const auto instrument_bytes = [&] {
        return on_instrument([&](sim::Instrument& in) { return in.model().image().mid(v.def_offset, 8); });
    };
    const auto read_single = [&](const char* expected) {
        v.held = false;
        rig.engine->read(*v.def_codice);
        ASSERT_TRUE(wait_until([&] { return !rig.model.text(e).isEmpty(); }, 10000)) << expected;
        EXPECT_EQ(rig.model.text(e), expected);
        // The one register became the whole double, byte for byte the instrument's.
        EXPECT_EQ(rig.model.image().mid(v.def_offset, 8).toHex(), instrument_bytes().toHex()) << expected;
    };

    // Block: the setup records carry the double as the instrument holds it.
    EXPECT_EQ(instrument_bytes().toHex(), double_bytes("1.2345").toHex());
    EXPECT_EQ(rig.model.image().mid(v.def_offset, 8).toHex(), instrument_bytes().toHex());
    rig.model.converti_voce(e);
    EXPECT_EQ(rig.model.text(e), "1.2345");

    // Single read: one register of ten-thousandths.
    ASSERT_TRUE(on_instrument([](sim::Instrument& in) { return in.set_value("CELL_FACTOR2", "0.5"); }));
    read_single("0.5");
    const QStringList reads = on_instrument([](sim::Instrument& in) { return in.last_frames(50); });
    EXPECT_TRUE(reads.contains(hexline(frame_read_holding(1, quint16(v.def_registro), 1))));

    // Single write as the editor does it: the text into the image, then one
    // register out, rounded to ten-thousandths on both sides.
    ASSERT_EQ(rig.model.encode_value(e, "1.23456"), ParameterModel::StoreResult::Ok);
    EXPECT_EQ(rig.model.wire_value(e)->toHex(), QByteArray("303a"));
    rig.engine->write_entry(e);
    ASSERT_TRUE(wait_until([&] { return rig.engine->queue_empty() && rig.engine->link_idle(); }, 10000));
    const QStringList writes = on_instrument([](sim::Instrument& in) { return in.last_frames(50); });
    EXPECT_TRUE(writes.contains(hexline(frame_write_value(1, quint16(v.def_registro), 12346, false))));
    EXPECT_EQ(on_instrument([](sim::Instrument& in) { return in.value("CELL_FACTOR2"); }), QString("1.2346"));
    EXPECT_EQ(instrument_bytes().toHex(), double_bytes("1.2346").toHex());
    read_single("1.2346");

    // Beyond its register a factor is refused before anything is sent.
    const int writes_before = rig.seen(RequestKind::Write);
    for (const char* text : {"6.6", "-0.1", "abc"})
        rig.engine->write(*v.def_codice, text);
    EXPECT_TRUE(rig.engine->queue_empty());
    EXPECT_EQ(rig.folder.read("logfile.txt").count("Errore: Scrittura CELL_FACTOR2 (valore non valido)"), 3);
    EXPECT_EQ(rig.seen(RequestKind::Write), writes_before);
    EXPECT_EQ(on_instrument([](sim::Instrument& in) { return in.value("CELL_FACTOR2"); }), QString("1.2346"));
}
