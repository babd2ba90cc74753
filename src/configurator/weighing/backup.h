#pragma once
// Backup, restore and factory reset of the instrument's settings. The pages
// ask the questions through BackupView and show what these report; the
// procedures themselves touch no widget.

#include "model/backup_file.h"
#include "model/parameter_model.h"
#include "weighing/procedure.h"

#include <QString>

namespace qv {

struct ConfiguratorState;

// What the procedures need of the window.
class BackupView {
public:
    virtual ~BackupView() = default;
    // The message box: 0 question (true for YES), 1 error, 2 information.
    virtual bool ask(const QString& text, int kind) = 0;
    // The setup entries just decoded, shown with the division of each channel.
    virtual void show_setup() = 0;
    // Every decoded entry shown again, the weight fields reformatted.
    virtual void refill_pages() = 0;
    // A restore went through: calibration pages back to their start and the
    // model's page layout.
    virtual void restored() = 0;
    virtual void stop_recover() = 0;
    virtual void start_recover() = 0;
};

// Reads the SETUP block afresh, record by record, and shows it. Offline the
// image is taken as it stands. A record unanswered ends it and sets
// `backup_interrotto`.
class BackupRead : public Procedure {
    Q_OBJECT
public:
    BackupRead(Link& link, ParameterModel& model, ConfiguratorState& state, BackupView& view, QObject* parent = nullptr);
    // Shutdown: the backup gives up and shows nothing more.
    void abort();

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("prepara_backup"); }

private:
    void read_from(int record);

    ParameterModel& model_;
    ConfiguratorState& state_;
    BackupView& view_;
};

// scrivi_backup: the file from the image and the firmware state. On a
// refusal or a failed write the old file is left as it was and the reason
// logged; false then.
bool scrivi_backup(const QString& path, const ParameterModel& model, ConfiguratorState& state, QString* why = nullptr);

// ripristina: a backup file back into the image and the pages, and onto a
// connected instrument. Any refusal or NO puts everything back as it was.
class Restore : public Procedure {
    Q_OBJECT
public:
    Restore(Link& link, ParameterModel& model, ConfiguratorState& state, BackupView& view, QString path,
            QObject* parent = nullptr);

    // The messages shown to the user.
    static QString not_compatible();
    // Asked of a file whose checksum is wrong; YES goes on with it.
    static QString checksum_question();

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("ripristina"); }

private:
    struct Before {
        ParameterModel::Snapshot model;
        QString model_prefix;
        QString def_path;
    };
    bool operating_mode_allows();
    // Ends without restoring: shows `shown` (when given), logs `why` (when
    // given) and puts back what changed.
    void give_back(bool pages_touched);
    void refuse(const QString& shown, const QString& why, bool pages_touched = false);
    void declined(bool pages_touched);
    // The question before the write, with how many parameters will change where that is known.
    QString write_question() const;
    void write_record_at(int record);
    void store();
    void after_write();
    void read_own_setup(int record);
    void finish();

    ParameterModel& model_;
    ConfiguratorState& state_;
    BackupView& view_;
    QString path_;
    Before before_;
    TrafficHold hold_; // from the file's first read until the image is settled
    int written_ = 0;
};

// The instrument's factory reset; success only on the reset's own answer.
class FactoryReset : public Procedure {
    Q_OBJECT
public:
    FactoryReset(Link& link, ConfiguratorState& state, QObject* parent = nullptr);

protected:
    void begin() override;
    QString name() const override { return QStringLiteral("Reset"); }

private:
    ConfiguratorState& state_;
};

} // namespace qv
