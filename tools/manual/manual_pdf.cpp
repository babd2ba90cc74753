// Renders a Markdown guide into a PDF: the manuals and the fieldbus
// description sheets shipped beside each build are made from docs/ this way
// at build time.
//
//   qv_manual_pdf [--build FOLDER] <input.md> <output.pdf>
//
// The source may hold passages for some builds only, between the markers
// `<!-- if Krv Rbq -->` and `<!-- endif -->` (the folders of the builds they
// are for); --build names the build being rendered (manual_source.h).
// Pictures are looked for beside the source; each chapter (a first-level
// heading) starts a page, and every page carries the guide's title, its
// chapter and its number.
#include "manual_source.h"

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImageReader>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Sizes in points: a body that reads at arm's length on paper and on screen.
constexpr double kBodyPt = 10.5;
constexpr double kHeaderPt = 8.5;
constexpr double kMarginMm = 20;
constexpr double kHeaderMm = 10; // the running title above the text, the page number below it
constexpr int kResolution = 600;  // device pixels per inch of the PDF writer
// The text layout scales pictures and margins from screen pixels (96 an
// inch) to the device it draws on; sizes given to it are in those pixels.
constexpr double kToScreen = 96.0 / kResolution;

double mm(double v)
{
    return v / 25.4 * kResolution;
}

QFont font_pt(double pt, bool bold = false)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pt);
    f.setBold(bold);
    return f;
}

int fail(const QString& what)
{
    std::fprintf(stderr, "qv_manual_pdf: %s\n", qPrintable(what));
    return 1;
}

// The source cut before each first-level heading: one chapter each. A
// heading-like line inside a fenced code block stays where it is.
QStringList chapters_of(const QString& markdown)
{
    QStringList chapters {QString()};
    bool fenced = false;
    for (const QString& line : markdown.split(u'\n')) {
        if (line.startsWith(QLatin1String("```")))
            fenced = !fenced;
        if (!fenced && line.startsWith(QLatin1String("# ")) && !chapters.last().trimmed().isEmpty())
            chapters << QString();
        chapters.last() += line + u'\n';
    }
    return chapters;
}

// Every picture at its own proportions, no wider than the text and no
// taller than half the page, in the middle when it stands alone; a picture
// that cannot be read stops the build.
bool fit_pictures(QTextDocument& doc, const QDir& source_dir, const QSizeF& text, QString* missing)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid() || !frag.charFormat().isImageFormat())
                continue;
            QTextImageFormat image = frag.charFormat().toImageFormat();
            const QString file = source_dir.filePath(QUrl(image.name()).path());
            const QSize size = QImageReader(file).size();
            if (!size.isValid()) {
                *missing = file;
                return false;
            }
            double w = std::min(text.width() * 0.85, mm(size.width() * 0.2)); // 0.2 mm a screen pixel at most
            double h = w * size.height() / size.width();
            if (h > text.height() * 0.5) {
                h = text.height() * 0.5;
                w = h * size.width() / size.height();
            }
            image.setName(QUrl::fromLocalFile(file).toString());
            image.setWidth(w * kToScreen);
            image.setHeight(h * kToScreen);
            QTextCursor c(&doc);
            c.setPosition(frag.position());
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            c.setCharFormat(image);
            if (b.text().trimmed().size() == 1) {
                QTextBlockFormat centred = b.blockFormat();
                centred.setAlignment(Qt::AlignHCenter);
                centred.setTopMargin(std::max(centred.topMargin(), mm(2) * kToScreen));
                centred.setBottomMargin(std::max(centred.bottomMargin(), mm(3) * kToScreen));
                c.setBlockFormat(centred);
            }
        }
    }
    return true;
}

struct Chapter {
    std::unique_ptr<QTextDocument> doc;
    QString title;
    int pages = 0;
};

} // namespace

int main(int argc, char** argv)
{
    // No display needed: the text is laid out and drawn into a file.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    args.removeFirst();
    QString build;
    if (args.size() >= 2 && args[0] == QLatin1String("--build")) {
        build = args[1];
        args = args.mid(2);
    }
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: qv_manual_pdf [--build FOLDER] <input.md> <output.pdf>\n");
        return 2;
    }
    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read ") + args[0]);
    QString error;
    const auto markdown = qv::manual::for_build(QString::fromUtf8(in.readAll()), build, &error);
    if (!markdown)
        return fail(args[0] + QStringLiteral(": ") + error);
    if (QFontDatabase::families().filter(QStringLiteral("DejaVu Sans")).isEmpty())
        std::fprintf(stderr, "qv_manual_pdf: DejaVu Sans is not installed; another sans-serif font stands in\n");

    QDir().mkpath(QFileInfo(args[1]).absolutePath());
    QPdfWriter pdf(args[1]);
    pdf.setResolution(kResolution);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    pdf.setCreator(QStringLiteral("Quantivera"));
    const QSizeF page(pdf.width(), pdf.height());
    const QRectF text(mm(kMarginMm), mm(kMarginMm + kHeaderMm), page.width() - 2 * mm(kMarginMm),
                      page.height() - 2 * mm(kMarginMm + kHeaderMm));

    // One document a chapter: each begins at the head of its own page.
    std::vector<Chapter> chapters;
    int pages = 0;
    for (const QString& source : chapters_of(*markdown)) {
        Chapter c {std::make_unique<QTextDocument>(), {}, 0};
        QTextDocument& doc = *c.doc;
        // Points become device pixels at the writer's resolution: the layout
        // measures with the device it is drawn on.
        doc.documentLayout()->setPaintDevice(&pdf);
        doc.setDefaultFont(font_pt(kBodyPt));
        doc.setDocumentMargin(0);
        doc.setMarkdown(source, QTextDocument::MarkdownDialectGitHub);
        if (!fit_pictures(doc, QFileInfo(args[0]).absoluteDir(), text.size(), &error))
            return fail(QStringLiteral("cannot read the picture ") + error);
        doc.setPageSize(text.size());
        // The layout works lazily; the pages are counted from all of it.
        (void)doc.documentLayout()->documentSize();
        c.title = doc.begin().text();
        c.pages = doc.pageCount();
        pages += c.pages;
        chapters.push_back(std::move(c));
    }
    const QString title = chapters.empty() ? QFileInfo(args[0]).completeBaseName() : chapters.front().title;
    pdf.setTitle(title);

    QPainter p(&pdf);
    const double rule_y = mm(kMarginMm + kHeaderMm * 0.6);
    int number = 0;
    for (const Chapter& c : chapters) {
        for (int i = 0; i < c.pages; ++i, ++number) {
            if (number > 0)
                pdf.newPage();
            p.setPen(QColor(90, 90, 90));
            p.setFont(font_pt(kHeaderPt));
            const QRectF head(text.left(), mm(kMarginMm), text.width(), rule_y - mm(kMarginMm));
            p.drawText(head, Qt::AlignLeft | Qt::AlignTop, title);
            if (number > 0)
                p.drawText(head, Qt::AlignRight | Qt::AlignTop, c.title);
            p.drawLine(QPointF(text.left(), rule_y), QPointF(text.right(), rule_y));
            const QRectF foot(text.left(), text.bottom() + mm(kHeaderMm * 0.4), text.width(), mm(kHeaderMm * 0.6));
            p.drawText(foot, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("%1 / %2").arg(number + 1).arg(pages));

            p.save();
            p.translate(text.left(), text.top() - i * text.height());
            QAbstractTextDocumentLayout::PaintContext ctx;
            ctx.clip = QRectF(0, i * text.height(), text.width(), text.height());
            ctx.palette.setColor(QPalette::Text, Qt::black);
            p.setClipRect(ctx.clip);
            c.doc->documentLayout()->draw(&p, ctx);
            p.restore();
        }
    }
    p.end();
    return QFileInfo(args[1]).size() > 0 ? 0 : 1;
}
