// Where a program writes and where it finds definition files, portable and
// installed. An installed folder is declared read-only (tests run as root,
// who may write anywhere); the per-user folder lives under a scratch
// XDG_DATA_HOME.

#include "model/app_log.h"
#include "model/parameter_model.h"
#include "platform/program_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Tests where data_folder points and where release_fallback finds a definition file. The fixture
// builds a program folder named Krv with a Config inside and redirects XDG_DATA_HOME to a
// temporary folder, which keeps the real user's data out of the tests. Each test then calls
// set_program_folder, either plain or with ReadOnly access, and looks at where the log or the
// definition turns up. Both settings outlast a single test, so TearDown puts them back.
class DataFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_xdg_ = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", xdg_.path().toLocal8Bit());
        program_ = root_.path() + QStringLiteral("/Krv/");
        QDir().mkpath(program_ + QStringLiteral("Config"));
    }
    void TearDown() override
    {
        set_program_folder({});
        // qgetenv gives a null array for a variable that was not set, which differs from one set
        // to empty, so the former state returns exactly.
        if (saved_xdg_.isNull())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", saved_xdg_);
    }
    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Opening for writing is enough to create the empty file; the search under test goes by
        // file name, so no content is needed.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    QTemporaryDir root_;
    QTemporaryDir xdg_;
    QString program_;
    QByteArray saved_xdg_;
};

TEST_F(DataFolder, PortableFolderKeepsEverythingBesideTheProgram)
{
    set_program_folder(program_);
    EXPECT_EQ(data_folder(), program_);
    EXPECT_TRUE(writes_beside_program());
    ASSERT_TRUE(scrivi_log(QStringLiteral("Applicazione: Avvio")));
    EXPECT_TRUE(QFile::exists(program_ + QStringLiteral("logfile.txt")));
}

TEST_F(DataFolder, InstalledFolderSendsWritesToTheUsersFolderOfThatProgram)
{
    set_program_folder(program_, FolderAccess::ReadOnly);
    const QString data = data_folder();
    EXPECT_FALSE(writes_beside_program());
    EXPECT_TRUE(data.startsWith(xdg_.path() + u'/')) << data.toStdString();
    EXPECT_TRUE(data.endsWith(QStringLiteral("/Krv/"))) << data.toStdString();
    EXPECT_TRUE(QFileInfo(data).isDir()) << "created at first use";
    EXPECT_TRUE(QDir(data).isEmpty()) << "nothing copied at the first start";

    ASSERT_TRUE(scrivi_log(QStringLiteral("Applicazione: Avvio")));
    EXPECT_TRUE(QFile::exists(data + QStringLiteral("logfile.txt")));
    EXPECT_FALSE(QFile::exists(program_ + QStringLiteral("logfile.txt")));
}

TEST_F(DataFolder, DefinitionsAreLookedForInTheUsersConfigFirst)
{
    const struct {
        QStringList own;       // in the user's Config/
        QStringList installed; // in the program's Config/
        const char* requested;
        bool from_own;
        const char* loaded;
    } cases[] = {
        {{"KRV01_12.def"}, {"KRV01_12.def"}, "KRV01_12.def", true, "KRV01_12.def"},
        {{}, {"KRV01_12.def"}, "KRV01_12.def", false, "KRV01_12.def"},
        // An exact release wherever it lies beats a lower one.
        {{"KRV01_10.def"}, {"KRV01_12.def"}, "KRV01_12.def", false, "KRV01_12.def"},
        {{"KRV01_10.def"}, {"KRV01_06.def"}, "KRV01_12.def", true, "KRV01_10.def"},
        {{"KRV01_06.def"}, {"KRV01_10.def"}, "KRV01_12.def", false, "KRV01_10.def"},
    };
    for (const auto& c : cases) {
        QTemporaryDir root;
        const QString program = root.path() + QStringLiteral("/Krv/");
        QDir().mkpath(program + QStringLiteral("Config"));
        set_program_folder(program, FolderAccess::ReadOnly);
        const QString own = data_folder();
        // Each case has a new program root, but all end in Krv and so share one user folder. Files
        // of the case before would be found again unless its Config is removed.
        QDir(own + QStringLiteral("Config")).removeRecursively();
        for (const QString& f : c.own)
            touch(own + QStringLiteral("Config/") + f);
        for (const QString& f : c.installed)
            touch(program + QStringLiteral("Config/") + f);

        // The request names the program's Config even when the user's copy wins. With release 12
        // wanted, a 10 in one folder beats a 06 in the other, and the user's folder takes
        // precedence when both hold the same release.
        const QString found =
            ParameterModel::release_fallback(program + QStringLiteral("Config/") + QLatin1String(c.requested));
        EXPECT_EQ(found, (c.from_own ? own : program) + QStringLiteral("Config/") + QLatin1String(c.loaded))
            << "own " << c.own.join(',').toStdString() << ", installed " << c.installed.join(',').toStdString();
    }
}

} // namespace
} // namespace qv
