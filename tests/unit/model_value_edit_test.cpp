// The check an edited value goes through before it is written, as every page
// (and the command-line program) makes it.
#include "model/value_edit.h"
#include "unit/model_fixture.h"

#include "builds/catalogue.h"

namespace qv::test {
namespace {

class ValueEdit : public ModelFolder {
protected:
    void SetUp() override
    {
        ModelFolder::SetUp();
        write_def("KRV01_06.def", {"[SETUP]=0", "FLT_FACTOR=11043", "CAL_SPAN=61019", "CAL_CAPAC=41009", "[CONFIG]=9000",
                                   "CFG_FIRMWARE=29001", "CFG_COMMAND=29002", "[DATA]=9100", "WGT_STATUS=29101"});
        ASSERT_TRUE(model_.carica_config(config("KRV01_06.def")));
    }
    int code(const char* name) { return model_.cerca_codice(QLatin1String(name)); }
    VoceDef& entry(const char* name) { return *model_.entry(*model_.voce_di_codice(code(name))); }

    VersionState version_ {1, 6, QStringLiteral("0106")};
    ParameterModel model_ {Build::A, &sink_, &version_};
};

TEST_F(ValueEdit, AVerdictForEachKindOfEdit)
{
    struct Case {
        const char* what;
        const char* name;
        const char* held; // the value held before; "" for a value never read
        const char* typed;
        bool send;
        EditCheck::Verdict verdict;
        bool marks_unsaved;
        const char* stored; // the entry's text after: what its image holds
    };
    using V = EditCheck::Verdict;
    const Case cases[] = {
        {"a new value", "FLT_FACTOR", "3", "4", true, V::Send, true, "4"},
        {"the value held", "FLT_FACTOR", "3", "3", true, V::Kept, false, "3"},
        {"the same number spelt otherwise", "CAL_SPAN", "1.5", "1.50", true, V::Kept, false, "1.5"},
        {"not sent: stored only", "FLT_FACTOR", "3", "5", false, V::Kept, false, "5"},
        {"never read: sent, nothing to mark", "CAL_CAPAC", "", "1000", true, V::Send, false, "1000"},
        {"empty text", "FLT_FACTOR", "3", "", true, V::Ignored, false, "3"},
        {"no number", "FLT_FACTOR", "3", "x", true, V::Invalid, false, "3"},
        {"a fraction for a whole number", "FLT_FACTOR", "", "2.5", true, V::Invalid, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int e = *model_.voce_di_codice(code(c.name));
        entry(c.name).held = false;
        if (*c.held) {
            ASSERT_EQ(model_.encode_value(e, QLatin1String(c.held)), ParameterModel::StoreResult::Ok);
        }
        const EditCheck r = check_edit(model_, code(c.name), QLatin1String(c.typed), c.send);
        EXPECT_EQ(r.verdict, c.verdict);
        EXPECT_EQ(r.marks_unsaved, c.marks_unsaved);
        EXPECT_EQ(model_.text(e), QLatin1String(c.stored));
        EXPECT_EQ(r.error.isEmpty(), c.verdict != V::Invalid);
        if (c.verdict == V::Send)
            EXPECT_EQ(model_.value(r.entry)->as_real(), QString::fromLatin1(c.typed).toDouble());
    }
}

// The value typed is read once and is the one stored and handed on to be
// written; after that only the image speaks for it. A block read that
// brings the instrument's value in must change what an edit is weighed
// against, or typing back the earlier value would never be sent.
TEST_F(ValueEdit, AnEditIsWeighedAgainstWhatTheImageHoldsNow)
{
    const int capac = code("CAL_CAPAC");
    const int e = *model_.voce_di_codice(capac);
    const EditCheck typed = check_edit(model_, capac, QStringLiteral("1000"), true);
    ASSERT_EQ(typed.verdict, EditCheck::Verdict::Send);
    EXPECT_EQ(typed.value, model_.held_value(e));
    EXPECT_EQ(model_.wire_value(e)->toHex(), QByteArray("000003e8"));

    // The setup block brings the instrument's 2000, low byte first.
    int o = entry("CAL_CAPAC").def_offset;
    for (const int b : {0xD0, 0x07, 0x00, 0x00})
        ASSERT_TRUE(model_.scrivi_byte(o++, static_cast<quint8>(b)));
    EXPECT_EQ(model_.text(e), "2000");

    EXPECT_EQ(check_edit(model_, capac, QStringLiteral("2000"), true).verdict, EditCheck::Verdict::Kept);
    const EditCheck back = check_edit(model_, capac, QStringLiteral("1000"), true);
    EXPECT_EQ(back.verdict, EditCheck::Verdict::Send);
    EXPECT_TRUE(back.marks_unsaved);
    EXPECT_EQ(back.value, codec::Value::integer(4, 1000));
}

TEST_F(ValueEdit, ACodeWithoutAnEntryIsIgnored)
{
    EXPECT_EQ(check_edit(model_, numero_codici(Build::A) - 1, QStringLiteral("1"), true).verdict, EditCheck::Verdict::Ignored);
}

TEST(WeightText, TypedInTheChannelsPatternAndWrittenWithoutThePoint)
{
    EXPECT_EQ(format_float(QStringLiteral("0.00"), 1.5), "1.50");
    EXPECT_EQ(format_float(QStringLiteral("0"), 2.6), "3");
    EXPECT_EQ(without_points(QStringLiteral("-12.50")), "-1250");
    EXPECT_EQ(above_limit(QStringLiteral("655.35"), 65535), false);
    EXPECT_EQ(above_limit(QStringLiteral("655.36"), 65535), true);
    EXPECT_EQ(above_limit(QStringLiteral("abc"), 65535), std::nullopt);
}

} // namespace
} // namespace qv::test
