#pragma once
// The configurator's main window TForm1: menus, the two overlapping bars,
// the stack of pages, the status line and the start-up steps that belong to
// the window. The settings file, the service keys and the shutdown each have
// a room of their own; the window hands them its events. What it needs done
// by the pages and the connection goes through one WindowSteps that the
// composition root hands in.
//
// One class over several files, by concern: main_window.cpp (construction,
// start-up, page switching), window_chrome.cpp (bars, styles, lamps,
// colours), window_languages.cpp, window_documents.cpp, window_tools.cpp and
// window_messages.cpp (message boxes, file dialogs, progress).

#include "builds/variant.h"
#include "link/configurator_state.h"
#include "link/link.h"
#include "link/live_data.h"
#include "model/tool_list.h"
#include "model/messages.h"
#include "platform/single_instance.h"
#include "shell/window/app_version.h"
#include "shell/kit/page_host.h"
#include "shell/window/settings_file.h"
#include "shell/kit/widget_registry.h"
#include "shell/window/window_steps.h"

#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QUrl;

namespace qv {

class Link;
class Localizer;
class TToolbox;
class OutputTest;
class ServiceKeys;
class SettingsStore;
class ShutdownSession;
class StatusLine;
class PageButton;
class TPbar;

// The page numbers of a build, with their captions.
std::vector<std::pair<int, QString>> pages_of(Build build);

class TForm1 : public QMainWindow, public MessageSink, public PageHost {
    Q_OBJECT
public:
    TForm1(ConfiguratorState& state, Impostazioni& settings, Link& link, const Branding& branding,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // ---- start-up (in the order the program calls them) ---------------------------
    // False for a second copy: it has told the user and must end at once.
    bool FormCreate();
    void Loadfile();
    // Rewrites "QSetup.dat" whole; false (and a log line) when it could not.
    bool Savefile();
    QList<QAction*> language_actions() const;
    void FormShow();

    // ---- languages --------------------------------------------------------------------
    // The "Language" menu: one radio item per "*.lng" beside the program,
    // sorted without regard to case, each with its flag.
    void LngSearch();
    void Loadlngimg(const QString& name);
    const QList<QIcon>& flag_list() const { return Imglist1; }
    QSize flag_size() const { return flag_size_; }
    // Start-up: the checked language's file, or the built-in English.
    void apply_start_language();
    void langClick(QAction* item);
    Localizer& localizer() { return *localizer_; }

    // ---- what the rest of the program does for the window ---------------------------
    // Whoever hands steps in keeps them alive while the window may take them,
    // or hands in null (no steps) before they go.
    void set_steps(WindowSteps* steps) { steps_ = steps ? steps : &no_steps_; }
    WindowSteps& steps() const { return *steps_; }

    // ---- documents ------------------------------------------------------------------
    void Help1Click();
    void btManualClick();
    void btGSDClick();
    // Every document and folder goes through here: false, logged and
    // shown, when the desktop refused it. Tests record instead.
    bool open_document(const QString& path);
    std::function<bool(const QUrl&)> open_url;

    // ---- tools ------------------------------------------------------------------------
    void loadtool();
    void Toolclick(int line);
    void AddTool1Click();
    TToolbox* tool_box() const;
    const QVector<ToolEntry>& tools() const { return tools_; }
    // Starts a program with no argument; false when it could not start.
    std::function<bool(const QString&)> start_program;

    // ---- pages and styles ----------------------------------------------------------
    void AbilPannel(int Numero);
    void form_style(int tipo);
    // The lamps beside the weight display, or in a row under it.
    void arrange_lamps(bool in_row);
    // Blinks the cross over the USB picture while offline.
    void TlampTimer();
    bool two_channel_model() const override;
    int current_page = 0;
    int current_style = 0;
    int logo_height = 0;
    bool analog_test_active = false;
    QString comm_address_snapshot;

    // Page buttons on and off (the connection decides when).
    void enable_pages();
    void disable_pages();
    // The information panels of the live bar, by the style and the link.
    void arrange_info_panels();

    // Shows the top bar over the live panel, or lets the live panel through.
    void show_nav_bar(bool animated = true);
    void hide_nav_bar(bool animated = true);

    // ---- messages ------------------------------------------------------------------
    bool domanda(const QString& S1, int tipo);
    void show_error(const QString& text) override { domanda(text, 1); }
    void show_plain(const QString& text) override;

    // ---- colour, version, caption ----------------------------------------------------
    QColor window_colour() const override;
    void set_window_colour(const QColor& c);
    QColor default_colour() const;
    void Cs1Select(int index);
    void ResColorClick();
    QString GetAppVersion(int num) const { return qv::GetAppVersion(num, version_); }
    void set_version_source(std::optional<VersionNumbers> v) { version_ = v; }
    // The title at start-up: product and version.
    void set_version_caption();
    // The title once the serial port has been configured: product, port
    // ("NO" without one) and version.
    void update_caption();
    // The key picture from the program folder; why it could not be shown, or empty.
    QString ChangePNG(int Key);

    // ---- the progress window of the full read ------------------------------------
    // Over the main window when it is visible, else over the splash screen.
    void set_splash(QWidget* splash) { splash_ = splash; }
    void progress_show(int maximum);
    void progress_set(int value);
    void progress_close();
    bool message_box_open() const;

    // ---- shutdown ------------------------------------------------------------------
    // True once the settings were saved and closing allowed.
    bool shutdown_done() const;
    // The end without a user (termination signal): no questions, same order.
    void shutdown_unattended();

    // Timers of the window; the connection code drives them.
    QTimer* Tlamp;    // offline blink, 500 ms
    QTimer* tstato;   // status colour reset, 3000 ms
    QTimer* Tlog;     // PC data logging

    StatusLine* SB1;
    QFrame* SP1;
    QFrame* SP2;
    QStackedWidget* pages;
    QLabel* Pan_Logo;
    QLabel* LbPeso;
    QWidget* Pan_infoB;

    // ---- what the pages see (PageHost) ------------------------------------------------
    QGroupBox* page(int n) const override;
    QToolButton* button(const QString& name) const override;
    WidgetRegistry& widgets() override { return *registry_; }
    bool ask(const QString& text, int kind) override { return domanda(text, kind); }
    void busy(bool on) override { setEnabled(!on); }
    const LiveData& live_data() const override { return live_; }
    QString& address_snapshot() override { return comm_address_snapshot; }
    QString choose_file(bool save, const QString& folder, const QString& filter, const QString& extension) override;
    // Tests answer the file dialogs here instead (same arguments as choose_file).
    std::function<QString(bool, const QString&, const QString&, const QString&)> file_choice;
    void lend_port(bool on) override { steps_->lend_port(on); }
    OutputTest& output_test() override { return *output_test_; }
    Impostazioni& settings() override { return fdati_; }
    QTimer& log_timer() override { return *Tlog; }
    void test_analogico(int level) override;
    int shown_page() const override { return current_page; }
    int bar_style() const override { return current_style; }
    bool covered(const QWidget* control) const override;
    bool analog_forced() const override { return analog_test_active; }
    void mark_analog_forced() override { analog_test_active = true; }
    void lock_bars(bool locked) override;
    QString status_text() const override;
    // Ends a forced analogue level and forced outputs; true when a release was sent.
    bool release_tests();
    void set_live_data(const LiveData& live) { live_ = live; }

signals:
    void searchRequested();       // F5, "Connect"
    void updateRequested();       // "Update": the firmware programmer
    void dataWindowRequested();   // service key: the diagnostic data window
    void offlineToggled(bool on); // "Offline"

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void build_menu();
    void build_bars();
    void build_pages();
    void build_colour_group();
    PageButton* make_button(QWidget* parent, const QString& name, const QString& caption, const QString& icon, int left);
    void BtSetupClick();
    void page_button_clicked(int style, int page);
    void colour_page_button(int number, bool selected);
    void load_logo();
    void build_documents_page();
    bool factory_marker() const;
    void register_font();

    ConfiguratorState& state_;
    Impostazioni& fdati_;
    Link& link_;
    // Before any control: every room finds controls through it.
    std::unique_ptr<WidgetRegistry> registry_;
    LiveData live_;
    Branding branding_;
    const WindowGeometry& layout_;
    std::optional<VersionNumbers> version_;
    std::map<int, QGroupBox*> page_boxes_;
    std::map<QString, PageButton*> buttons_;
    QMenu* Language1 = nullptr;
    QActionGroup* languages_ = nullptr;
    std::unique_ptr<Localizer> localizer_;
    QList<QIcon> Imglist1;
    QSize flag_size_;
    bool changing_language_ = false;
    QMenu* Tools1 = nullptr;
    QAction* N1 = nullptr;
    QVector<ToolEntry> tools_;
    QPointer<TToolbox> toolbox_;
    QTimer* traffic_release_ = nullptr;
    TrafficHold tool_hold_; // while the tool list is edited
    QComboBox* Cs1 = nullptr;
    QColor colour_;
    int font_id_ = -1;
    SingleInstance instance_;
    QPointer<QWidget> splash_;
    QPointer<TPbar> progress_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<ServiceKeys> keys_;
    std::unique_ptr<ShutdownSession> shutdown_;
    std::unique_ptr<OutputTest> output_test_;
    NoWindowSteps no_steps_;
    WindowSteps* steps_ = &no_steps_;
};

} // namespace qv
