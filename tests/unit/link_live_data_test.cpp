// One answered poll decoded once: every value the live panel shows comes from
// the entry the build's live codes name, and is absent where the build has no
// such code, the instrument's file has no such entry, or the entry holds no
// whole number.
#include "unit/model_fixture.h"

#include "builds/profile.h"
#include "link/live_data.h"

#include <QTextStream>

#include <functional>
#include <map>
#include <vector>

namespace qv::test {
namespace {

const QString kShipped = QStringLiteral(QV_SOURCE_DIR "/data/Config/");

// Every field of the record with the code that feeds it.
struct Field {
    const char* name;
    int code;
    std::function<LiveData::Value(const LiveData&)> get;
};

std::vector<Field> fields(const LiveCodes& c)
{
    std::vector<Field> out;
    for (int ch = 0; ch < 2; ++ch) {
        const auto i = std::size_t(ch);
        out.push_back({"status", c.status[i], [i](const LiveData& d) { return d.status[i]; }});
        out.push_back({"net", c.net[i], [i](const LiveData& d) { return d.net[i]; }});
        out.push_back({"points", c.points[i], [i](const LiveData& d) { return d.points[i]; }});
        out.push_back({"converted", c.converted[i], [i](const LiveData& d) { return d.converted[i]; }});
        out.push_back({"zero", c.zero[i], [i](const LiveData& d) { return d.zero[i]; }});
        out.push_back({"fs", c.fs[i], [i](const LiveData& d) { return d.fs[i]; }});
    }
    out.push_back({"supply", c.supply, [](const LiveData& d) { return d.supply; }});
    out.push_back({"inout", c.inout, [](const LiveData& d) { return d.inout; }});
    out.push_back({"touch_x", c.touch_x, [](const LiveData& d) { return d.touch_x; }});
    out.push_back({"touch_y", c.touch_y, [](const LiveData& d) { return d.touch_y; }});
    for (int k = 0; k < 4; ++k)
        out.push_back({"touch_key", c.touch_keys < 0 ? -1 : c.touch_keys + k,
                       [k](const LiveData& d) { return d.touch_keys[std::size_t(k)]; }});
    return out;
}

class LiveDataDecoding : public ModelFolder {
protected:
    std::unique_ptr<ParameterModel> load(Build build, const QString& file, const QString& without = {})
    {
        QFile in(kShipped + file);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes;
        for (const QByteArray& line : in.readAll().split('\n'))
            if (without.isEmpty() || !line.startsWith(without.toLatin1() + '='))
                bytes += line + '\n';
        bytes.chop(1);
        write_raw(file, bytes);
        version_.program_number = file.mid(3, 2).toInt();
        version_.firmware_minor = file.mid(6, 2).toInt();
        auto m = std::make_unique<ParameterModel>(build, &sink_, &version_);
        EXPECT_TRUE(m->carica_config(config(file)));
        return m;
    }
    // A value of its own for every live entry the model has, negative for
    // odd codes so that signs survive where the entry's type has one; as the
    // image holds it, so it must fit the type.
    qint64 value_for(int code) const
    {
        const auto type = types_.find(code);
        const int t = type == types_.end() ? 0 : type->second;
        const qint64 v = t == 1 ? code % 256 : 1000 + 7 * code;
        return code % 2 && (t == 3 || t == 5) ? -v : v;
    }
    void fill(ParameterModel& m, const LiveCodes& c)
    {
        types_.clear();
        for (const Field& f : fields(c))
            if (const auto e = f.code >= 0 ? m.voce_di_codice(f.code) : std::nullopt) {
                types_[f.code] = m.entry(*e)->def_tipo;
                ASSERT_EQ(m.encode_value(*e, QString::number(value_for(f.code))), ParameterModel::StoreResult::Ok);
            }
    }
    VersionState version_;
    std::map<int, int> types_;
};

TEST_F(LiveDataDecoding, EachBuildTakesEveryValueFromItsOwnEntry)
{
    // Which values each instrument reports: a second channel only on the
    // two-channel models, touch values only where the build has a touch screen.
    struct Case {
        Build build;
        const char* file;
        bool second_channel, inout, touch_point, touch_keys;
    };
    const Case cases[] = {
        {Build::A, "KRV01_12.def", false, false, false, true},
        {Build::A, "KRV08_10.def", true, false, false, true},
        {Build::B, "RBQ03_10.def", false, true, true, false},
        {Build::B, "RBQ06_08.def", true, true, true, false},
        {Build::C, "HZL01_06.def", false, false, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const BuildProfile& p = profile(k.build);
        auto m = load(k.build, k.file);
        fill(*m, p.live.codes);
        m->set_decimali(0, 2);
        m->set_decimali(1, 3);
        const LiveData d = decode_live(*m, p);

        ASSERT_TRUE(d.status[0] && d.net[0] && d.points[0]);
        EXPECT_EQ(*d.net[0], value_for(p.live.codes.net[0]));
        EXPECT_EQ(d.net[1].has_value(), k.second_channel);
        EXPECT_EQ(d.status[1].has_value(), k.second_channel);
        EXPECT_EQ(d.inout.has_value(), k.inout);
        EXPECT_EQ(d.touch_x.has_value() && d.touch_y.has_value(), k.touch_point);
        EXPECT_EQ(d.touch_keys[0].has_value(), k.touch_keys);
        EXPECT_EQ(d.decimals, (std::array<int, 2> {2, 3}));
        for (const Field& f : fields(p.live.codes)) {
            SCOPED_TRACE(f.name);
            const bool has_entry = f.code >= 0 && m->voce_di_codice(f.code);
            EXPECT_EQ(f.get(d), has_entry ? LiveData::Value(value_for(f.code)) : std::nullopt) << "code " << f.code;
        }
    }
}

TEST_F(LiveDataDecoding, AMissingOrUnreadableEntryLeavesOnlyItsValueOut)
{
    const BuildProfile& p = profile(Build::A);
    const int net2 = p.live.codes.net[1];
    // The second channel's net weight, named as the catalogue names it.
    QString name;
    {
        auto full = load(Build::A, "KRV08_10.def");
        const auto e = full->voce_di_codice(net2);
        ASSERT_TRUE(e);
        name = full->entry(*e)->def_nome;
    }
    auto m = load(Build::A, "KRV08_10.def", name);
    ASSERT_FALSE(m->voce_di_codice(net2));
    fill(*m, p.live.codes);
    // An entry not decoded yet holds no number.
    m->entry(*m->voce_di_codice(p.live.codes.points[1]))->held = false;
    const LiveData d = decode_live(*m, p);
    EXPECT_FALSE(d.net[1]);
    EXPECT_FALSE(d.points[1]);
    EXPECT_EQ(d.net[0], value_for(p.live.codes.net[0]));
    EXPECT_EQ(d.status[1], value_for(p.live.codes.status[1]));
    EXPECT_EQ(d.points[0], value_for(p.live.codes.points[0]));
}

} // namespace
} // namespace qv::test
