/*
 * Feeds small in-memory language files to the parser and checks which texts it keeps, which lines
 * it counts as skipped and when it refuses the file. A file is a signature line, then control
 * texts addressed by form, control and property, then, after a section header, messages keyed by
 * the text left of the separator. Where the helper puts the signature first, body line n is file
 * line n + 1. The last test checks the escaping by itself, without a file.
 */
#include "model/language_file.h"

#include <gtest/gtest.h>

using namespace qv;

namespace {

// Splitting gives one piece even for an empty body, and an empty last piece for a body that ends
// in a line feed. Each piece gets the same line end, so the last line is ended too.
QByteArray file_of(const QByteArray& body, const char* eol = "\r\n")
{
    QByteArray out = QByteArray(kLanguageSignature) + eol;
    for (const QByteArray& l : body.split('\n'))
        out += l + eol;
    return out;
}

} // namespace

// One line at a time after a good signature: what it sets, or that it is skipped.
TEST(LanguageFile, EachLineSetsATextOrIsSkipped)
{
    // Rows for skipped lines give only the first two fields. Their form, control and text are then
    // null pointers and must not be read. Index -1 stands for a property without an index, and an
    // empty control for a text of the form itself.
    struct Case {
        const char* line;
        bool taken;
        const char* form;
        const char* control;
        TextProperty property;
        int index;
        const char* text;
    } cases[] = {
        {"TForm1.GB_9.Caption=Backup / Ripristino", true, "TForm1", "GB_9", TextProperty::Caption, -1, "Backup / Ripristino"},
        {"TToolbox.Caption=Editor strumenti", true, "TToolbox", "", TextProperty::Caption, -1, "Editor strumenti"},
        {"TForm1.CBUnit.Items[2]=libbre", true, "TForm1", "CBUnit", TextProperty::Item, 2, "libbre"},
        {"TForm1.Items[99]=x", true, "TForm1", "", TextProperty::Item, 99, "x"},
        {"TToolbox.VLtool.Columns[1]=Programma", true, "TToolbox", "VLtool", TextProperty::Column, 1, "Programma"},
        {"TForm1.pc.Tabs[0]=Uno", true, "TForm1", "pc", TextProperty::Tab, 0, "Uno"},
        {"TForm1.bt.Hint=Aiuto", true, "TForm1", "bt", TextProperty::Hint, -1, "Aiuto"},
        {"TForm1.lb.Caption=Peso lordo\\nnetto", true, "TForm1", "lb", TextProperty::Caption, -1, "Peso lordo\nnetto"},
        {"TForm1.lb.Caption=a\\=b", true, "TForm1", "lb", TextProperty::Caption, -1, "a=b"},
        {"TForm1.lb.Caption= spazi ", true, "TForm1", "lb", TextProperty::Caption, -1, " spazi "},
        {"TForm1.lb.Caption=Sensibilità àèìòù", true, "TForm1", "lb", TextProperty::Caption, -1, "Sensibilità àèìòù"},
        {"TForm1.lb.Visible=False", false},
        {"TForm1.lb.Left=10", false},
        {"TForm1.lb.Items=uno", false},
        {"TForm1.lb.Items[x]=uno", false},
        {"TForm1.lb.Items[-1]=uno", false},
        {"TForm1.lb.Caption", false},
        {"TForm1.lb.Caption=", false},
        {"=Testo", false},
        {"TForm1..Caption=x", false},
        {"A.B.C.Caption=x", false},
        {"Caption=x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto f = parse_language_file(file_of(c.line));
        ASSERT_TRUE(f);
        if (!c.taken) {
            EXPECT_TRUE(f->controls.isEmpty());
            EXPECT_EQ(f->skipped, 1);
            // Lines count from 1 with the signature included, so the line after it is 2.
            EXPECT_EQ(f->first_skipped, 2);
            continue;
        }
        ASSERT_EQ(f->controls.size(), 1);
        EXPECT_EQ(f->skipped, 0);
        const ControlText& t = f->controls.first();
        EXPECT_EQ(t.form, QString::fromUtf8(c.form));
        EXPECT_EQ(t.control, QString::fromUtf8(c.control));
        EXPECT_EQ(t.property, c.property);
        EXPECT_EQ(t.index, c.index);
        EXPECT_EQ(t.text, QString::fromUtf8(c.text));
        EXPECT_EQ(t.line, 2);
    }
}

TEST(LanguageFile, SignatureDecidesWhetherTheFileIsRead)
{
    const QByteArray body = "TForm1.GB_1.Caption=Calibrazione\n";
    EXPECT_FALSE(parse_language_file(QByteArray()));
    EXPECT_FALSE(parse_language_file(body));
    EXPECT_FALSE(parse_language_file("; Some other file\r\n" + body));
    EXPECT_FALSE(parse_language_file(QByteArray(" ") + kLanguageSignature + "\n" + body)); // nothing trimmed
    // The signature is enough by itself, without a line end or entries.
    EXPECT_TRUE(parse_language_file(QByteArray(kLanguageSignature)));
    // A byte-order mark some editors put first is no part of the signature.
    const auto bom = parse_language_file("\xEF\xBB\xBF" + QByteArray(kLanguageSignature) + "\n" + body);
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->controls.size(), 1);
}

TEST(LanguageFile, LfAndCrLfReadAlikeAndSectionsSeparateTheKinds)
{
    const QByteArray body = "; a comment\n"
                            "\n"
                            "TForm1.GB_1.Caption=Calibrazione\n"
                            "[RESOURCESTRINGS]\n"
                            "Home=Home\n"
                            "Weight is not stable!=Peso non stabile!\n"
                            "a\\=b=c\n"
                            "Line\\none=Riga\\nuno\n"
                            "no separator\n"
                            "TForm1.GB_2.Caption=Filtri";
    for (const char* eol : {"\n", "\r\n"}) {
        SCOPED_TRACE(eol[0] == '\r' ? "CR LF" : "LF");
        const auto f = parse_language_file(file_of(body, eol));
        ASSERT_TRUE(f);
        ASSERT_EQ(f->controls.size(), 1);
        EXPECT_EQ(f->controls[0].text, "Calibrazione");
        EXPECT_EQ(f->resources.value("Weight is not stable!"), "Peso non stabile!");
        EXPECT_EQ(f->resources.value("a=b"), "c");
        EXPECT_EQ(f->resources.value("Line\none"), "Riga\nuno");
        // After the header every line is a message, whatever it looks like.
        EXPECT_EQ(f->resources.value("TForm1.GB_2.Caption"), "Filtri");
        EXPECT_EQ(f->skipped, 1);
        EXPECT_EQ(f->first_skipped, 10);
    }
}

TEST(LanguageFile, EscapingRoundTrips)
{
    // The backslash has to be escaped too: a backslash followed by the letter n would otherwise
    // come back as a line break.
    for (const QString& s : {QString("a=b"), QString("two\nlines"), QString("back\\slash"), QString("\\n literal"),
                             QString(" spaces "), QString("àèìòù")})
        EXPECT_EQ(unescape_language_text(escape_language_text(s)), s) << s.toStdString();
}
