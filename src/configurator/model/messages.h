#pragma once
// The model and link report to the user through this narrow interface; the
// main window implements it with its message box, tests record the texts.

#include <QString>
#include <QStringList>

namespace qv {

class MessageSink {
public:
    virtual ~MessageSink() = default;
    // The error box (question-box kind 1).
    virtual void show_error(const QString& text) = 0;
    // A plain box with an OK button (used for catalogue misses).
    virtual void show_plain(const QString& text) = 0;
};

// A sink that only records, for headless tools and tests.
class RecordingSink : public MessageSink {
public:
    void show_error(const QString& text) override { errors.push_back(text); }
    void show_plain(const QString& text) override { plain.push_back(text); }
    QStringList errors;
    QStringList plain;
};

} // namespace qv
