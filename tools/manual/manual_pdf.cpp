// Renders a Markdown guide into a PDF: the manuals and the fieldbus
// description sheets shipped beside each build are made from docs/ this way
// at build time. Usage: qv_manual_pdf <input.md> <output.pdf>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextDocument>

#include <cstdio>

int main(int argc, char** argv)
{
    // No display needed: the text is laid out and drawn into a file.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: qv_manual_pdf <input.md> <output.pdf>\n");
        return 2;
    }
    QFile in(args[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    QTextDocument doc;
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPointSize(11);
    doc.setDefaultFont(f);
    doc.setMarkdown(QString::fromUtf8(in.readAll()));

    QDir().mkpath(QFileInfo(args[2]).absolutePath());
    QPdfWriter pdf(args[2]);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
    pdf.setTitle(QFileInfo(args[1]).completeBaseName());
    pdf.setCreator(QStringLiteral("Quantivera"));
    doc.setPageSize(QSizeF(pdf.width(), pdf.height()));
    doc.print(&pdf);
    return QFileInfo(args[2]).size() > 0 ? 0 : 1;
}
