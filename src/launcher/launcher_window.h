#pragma once
// The start screen TSplitForm: one tile per instrument model with its
// picture, name and the release of the program that serves it. A click
// (or Enter on the tile the arrow keys moved to) starts that program and
// hides the Launcher until the program has ended.

#include "launcher/launcher_texts.h"
#include "launcher/picture_list.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <array>
#include <sys/types.h>

class QFrame;
class QLabel;
class QPushButton;

namespace qv {

// What a tile starts and watches, relative to the Launcher's folder.
struct TileProgram {
    QString path;       // "Krv/Quantivera"
    QString watched;    // process name that counts as running
    bool four_parts;    // the version label shows the last three characters of four parts
};

// Tiles 1-5 follow the build profiles; tile 6 is the suite's other program.
std::array<TileProgram, kTileCount> tile_programs();

class TSplitForm : public QWidget {
    Q_OBJECT
public:
    // How long a started program has to show up in the process list.
    static constexpr int kAppearLimitMs = 10000;
    static constexpr int kWatchIntervalMs = 200;

    explicit TSplitForm(const QString& folder, QWidget* parent = nullptr);

    // Names, pictures and versions from the installation.
    void FormCreate();
    // Starts tile `tile`'s program (1..6).
    void start_tile(int tile);
    // The close button: ends any wait and the program.
    void CloseButtonClick();

    bool waiting() const { return wait_ != Wait::None; }
    bool panel_shown(int tile) const { return panel_shown_[std::size_t(tile - 1)]; }
    bool closing() const { return closing_; }
    // The tile that has the keyboard focus (1..6), 0 when none has.
    int focused_tile() const;
    // The language its texts are in.
    const QString& language() const { return language_; }

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    enum class Wait { None, Appearing, Running };
    void build();
    void reflow();
    // The texts in the configurators' language and the releases found now.
    void fill_texts();
    // The visible tile next to `tile` in the arrow's direction, or `tile`.
    int neighbour(int tile, int key) const;
    void focus_tile(int tile);
    bool tile_key(int tile, QKeyEvent* e);
    void show_panel(int tile);
    void deselect();
    void watch();
    void come_back();
    int tile_of(QObject* o) const;

    QString folder_;
    std::array<TileProgram, kTileCount> programs_;
    std::array<QWidget*, kTileCount> gp_ {};
    std::array<QLabel*, kTileCount> im_ {};
    std::array<QWidget*, kTileCount> info_ {};
    std::array<QLabel*, kTileCount> name_ {};
    std::array<QLabel*, kTileCount> version_ {};
    std::array<QFrame*, kTileCount> focus_frame_ {};
    std::array<QWidget*, 4> separators_ {};
    std::array<bool, kTileCount> panel_shown_ {};
    QWidget* fp1_ = nullptr;
    QPushButton* close_ = nullptr;
    bool closing_ = false;

    QString language_;

    Wait wait_ = Wait::None;
    QStringList watched_; // the installation's programs that count as the started one running
    pid_t started_pid_ = 0;
    QElapsedTimer since_start_;
    QTimer timer_;
};

} // namespace qv
