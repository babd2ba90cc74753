#pragma once
// Two pseudo-terminals joined back to back, like a null-modem cable: bytes
// written to one slave side come out of the other. Both ends have paths, so
// programs that open a device by name (our port, libmodbus) can sit on them.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace qv::test {

class NullModem {
public:
    NullModem();
    ~NullModem();
    NullModem(const NullModem&) = delete;
    NullModem& operator=(const NullModem&) = delete;

    bool ok() const { return ok_; }
    QString pathA() const { return path_[0]; }
    QString pathB() const { return path_[1]; }

private:
    void pump();

    bool ok_ = false;
    int master_[2] = {-1, -1};
    int keep_slave_[2] = {-1, -1}; // keeps each master alive while no one has the slave open
    QString path_[2];
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A single pseudo-terminal: the test holds the master, the code under test
// opens the slave by path.
class Pty {
public:
    Pty();
    ~Pty();
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ok() const { return master_ >= 0; }
    int master() const { return master_; }
    QString slavePath() const { return path_; }
    void closeMaster();
    bool writeMaster(const QByteArray& bytes);
    // Reads what the slave side wrote, waiting up to `ms` for the first byte
    // and then until the line has been quiet for `quiet_ms`.
    QByteArray readMaster(int ms, int quiet_ms = 20);
    // One read of whatever is buffered now, without waiting.
    QByteArray readSome();

private:
    int master_ = -1;
    int keep_slave_ = -1;
    QString path_;
};

} // namespace qv::test
