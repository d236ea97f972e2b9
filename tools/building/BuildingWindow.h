#pragma once
// The building window: the list of clocks (a table over RowModel), the actions on the selected
// rows (all visible rows when none is selected), profiles, progress and stopping, the report.
// Each handler is short: it asks what it needs, runs the action through Runner and shows the
// results as they come.

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <vector>

#include "building/Actions.h"
#include "building/Launcher.h"
#include "building/RowModel.h"

class QAction;
class QLabel;
class QProgressBar;
class QTableView;
class QToolBar;

namespace building {

class BuildingWindow final : public QMainWindow {
    Q_OBJECT
  public:
    explicit BuildingWindow(const LinkOptions& link, QWidget* parent = nullptr);
    ~BuildingWindow() override;

    // Which file a file dialog is for; the tests put their own chooser in.
    enum class FileKind { OpenList, OpenProfile, SaveProfile, SaveReport };
    using FileChooser = std::function<QString(FileKind kind)>;
    void SetFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }
    void SetLauncher(Launch launch) { launch_ = std::move(launch); }

    // Opens a hosts file or a plan into the list (its rows added); false with the message shown.
    bool OpenList(const QString& path);
    // The plan the list was opened from (commissioning starts with it).
    void SetPlan(const QString& path) { planPath_ = path; }
    // «Ввод в эксплуатацию…»: the commissioning window, with the plan and the profile opened here
    // and this window's link; the password asked as for every action.
    QWidget* OpenCommissioning();
    // Runs the action on the selected rows (or all visible ones), asking what it needs first.
    void Start(Action action);

    RowModel& Model() { return model_; }
    RowFilter& Filter() { return filter_; }
    QTableView& Table() { return *table_; }
    Runner& Link() { return runner_; }
    bool Running() const { return runner_.Running(); }
    // The exit status of the last action, as ntpclock-cli gives it (0 all ok, 1 any failed,
    // 130 stopped).
    int LastExit() const { return lastExit_; }
    QAction* ActionNamed(const QString& objectName) const;

  signals:
    // An action has ended (its results shown).
    void actionFinished();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QAction* AddAction(QMenu* menu, const QString& name, const QString& text,
                       const QKeySequence& keys, const std::function<void()>& handler);
    void CreateActions();
    // The menus, their actions and those of them on the tool bar.
    void CreateFileMenu(QToolBar* tools);
    void CreateClocksMenu(QToolBar* tools);
    void CreateProfileAndViewMenus(QToolBar* tools);
    // The action, disabled while an action runs.
    QAction* Busy(QAction* action);
    void SetRunning(bool running);
    // The source rows the next action is for.
    std::vector<std::size_t> TargetRows() const;
    void Run(Action action, const std::vector<std::size_t>& rows,
             const fleet::ParameterSet& values);
    void ShowProgress(std::size_t done, std::size_t total);
    QString ChooseFile(FileKind kind);

    // The menus' handlers.
    void OpenListClick();
    void AddClick();
    void ScanClick();
    void StopClick();
    void OpenProfileClick();
    void SaveProfileClick();
    void ProfileFromSelectedClick();
    void SaveReportClick();
    void OpenInConfig(const QModelIndex& index);

    RowModel model_;
    RowFilter filter_;
    QTableView* table_ = nullptr;
    Runner runner_;
    QProgressBar* progress_ = nullptr;
    QLabel* elapsed_ = nullptr;
    QElapsedTimer clock_;
    QElapsedTimer shown_;  // since the progress was last shown
    QTimer tick_;
    std::vector<QAction*> busyActions_;  // disabled while an action runs
    QAction* stop_ = nullptr;
    bool closeAfterRun_ = false;
    int lastExit_ = 0;
    FileChooser chooseFile_;
    QString planPath_;     // the last plan opened into the list
    QString profilePath_;  // the file of the profile opened
    Launch launch_ = DetachedLaunch();
};

}  // namespace building
