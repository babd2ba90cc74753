#pragma once
// Progress of a block or of the setup records being read or written, on
// stderr: a bar redrawn in place on a terminal, a few plain lines otherwise
// (a log file should not fill with carriage returns).

#include <QString>

namespace qv::cli {

class Progress {
public:
    explicit Progress(bool terminal);
    ~Progress();

    void begin(const QString& label, int total);
    void step(int done);
    void end();
    bool active() const { return total_ > 0; }

private:
    void draw(int done);

    bool terminal_;
    QString label_;
    int total_ = 0;
    int last_shown_ = -1; // percent on a terminal, quarter otherwise
};

} // namespace qv::cli
