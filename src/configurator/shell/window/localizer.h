#pragma once
// Run-time translation of the windows and the messages by a language file
// beside the program. The built-in texts are English; each load starts from
// them again, so a text the file leaves out shows in English. Messages are
// looked up through QCoreApplication::translate("qv", English), which this
// serves from the file's "[RESOURCESTRINGS]". Windows made after a load are
// translated when they are first shown.

#include "model/language_file.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTranslator>

namespace qv {

class Localizer : public QObject {
    Q_OBJECT
public:
    explicit Localizer(QObject* parent = nullptr);
    ~Localizer() override;

    // Translation on: reads `path` and applies it to every open window and
    // to the messages. False when the file could not be read or was refused
    // (the texts shown stay as they were). One log line names what was skipped.
    bool load(const QString& path);
    // Translation off: every window and message back to English.
    void set_auto_translate(bool on);
    bool auto_translate() const { return active_; }
    const LanguageFile& file() const { return file_; }

    // Translates one window now (it was made after the load and shown).
    void translate_window(QWidget* window);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    class Resources : public QTranslator {
    public:
        QHash<QString, QString> texts;
        bool isEmpty() const override { return texts.isEmpty(); }
        QString translate(const char* context, const char* source, const char* disambiguation, int n) const override;
    };

    void restore_english();
    // Sets one text; false when the control does not have that text.
    bool apply(QObject* target, const ControlText& line);
    void remember(QObject* target, const QString& key, const QString& english, const QString& shown);
    // Sets one text to `text`, remembering its English; skipped when unchanged.
    void set_translated(QObject* target, TextProperty p, int index, const QString& key, const QString& text);
    // Controls without a name of their own, and the items of lists, that
    // show a message's English text get its translation.
    void apply_resources(QWidget* window);
    int apply_window(QWidget* window, int* first_unknown = nullptr);

    Resources resources_;
    LanguageFile file_;
    bool active_ = false;
    // Per control, each text a load changed: its English and what was shown
    // instead. Only a text still showing the translation goes back: one the
    // program has set since is its own. A control has a text or a few, so a
    // short list each: a hash per control costs kilobytes for hundreds of them.
    struct Remembered {
        QString key;
        QString english;
        QString shown;
    };
    bool remembers(QObject* target, const QString& key) const;
    QHash<QObject*, QList<Remembered>> english_;
    QSet<QObject*> watched_;
    QSet<QWidget*> translated_windows_;
};

// Writes, for every control under `window` that shows a fixed text, one
// `Form.Control.Property=Text` line: what English.lng holds and what
// Italiano.lng must translate. Controls without a name are skipped.
QStringList window_text_lines(QWidget* window);

} // namespace qv
