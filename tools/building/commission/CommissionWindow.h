#pragma once
// «Ввод в эксплуатацию»: new clocks brought one after another from the factory address to the
// rows of a plan, in a window. The same plan and record files as `ntpclock-cli commission` (a
// run begun in one goes on in the other; the record is held by one run at a time, so a second
// run, here or in the tool, is told that another holds it) and the same commissioning of the
// fleet library, with every guard of the tool: one clock at a time, a clash at the row's
// address, a clock that did not move, a clock found in place.
//
// Use (the building window's menu action):
//
//     building::CommissionSetup setup;
//     setup.askPassword = [](QWidget* parent) { return AskWritePassword(parent); };
//     auto* w = new building::CommissionWindow(std::move(setup), this);  // a window of its own
//     w->setAttribute(Qt::WA_DeleteOnClose);
//     w->show();
//
// The window never blocks: a run goes on in nested event loops (the fleet's exchanges and the
// wait for «Готово»), so the rest of the program keeps working meanwhile. Closing the window
// during a run ends it as a second Stop does, then closes.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fleet/Record.h"
#include "fleet/Request.h"

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QEventLoop;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

namespace building {

struct CommissionSetup {
    // Asks the current write password (a masked dialog of the caller's, with the tool's rules)
    // and puts it into fleet::SecretStore; false: cancelled, and nothing is sent. Asked at every
    // start of a run; the store is wiped when the run ends. Required.
    std::function<bool(QWidget*)> askPassword;
    QString planPath;     // shown at once with its rows when given
    QString recordPath;   // empty: the plan's name with .record.csv, as the tool's
    QString profilePath;  // the tool's JSON profile; empty: none
    QString factory = QStringLiteral("192.168.0.60:80");  // where the new clocks answer
    int timeoutMs = 500;                                  // the reply wait of each exchange
    // Taken by another program: the requests go out from a port of the system's choosing.
    std::uint16_t localPort = 6869;
};

class CommissionWindow : public QWidget {
    Q_OBJECT

  public:
    // With a parent it is a window of its own all the same.
    explicit CommissionWindow(CommissionSetup setup, QWidget* parent = nullptr);
    ~CommissionWindow() override;

    // Whether a run is under way.
    bool Running() const { return running_; }

  signals:
    // A run ended, with the tool's exit status (0 every row done, 1 not every, 2 it could not
    // begin, 130 stopped).
    void runFinished(int exitStatus);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    class Operator;
    class ButtonStop;

    void Build();
    // The parts of the window: the files (each a field with its label and «Обзор…»), the link,
    // the prompt with its buttons.
    QLineEdit* FileField(QGridLayout* files, int line, const char* name, const QString& label,
                         const QString& text, const QString& browseTitle, const QString& filter,
                         bool save);
    QGridLayout* BuildFiles();
    QHBoxLayout* BuildLink();
    QHBoxLayout* BuildActions();
    void Browse(QLineEdit* field, const QString& title, const QString& filter, bool save);
    // Reads the plan, the profile and the record as a run takes them; the rows listed. Nothing
    // (the problem in the log): they cannot be carried out.
    std::optional<fleet::Config> Load();
    void Open();
    void Start();
    void StopPressed();
    void ReadyPressed();
    void AutomaticToggled(bool on);
    // «Ввести заново»: the selected row done again by the next run though the record shows it
    // done (a clock replaced), as the tool's --redo NAME; pressed again, not.
    void RedoPressed();
    void Log(const QString& line);
    void ShowRows();
    void UpdateControls();

    CommissionSetup setup_;
    QLineEdit* plan_ = nullptr;
    QLineEdit* record_ = nullptr;
    QLineEdit* profile_ = nullptr;
    QLineEdit* factory_ = nullptr;
    QSpinBox* timeout_ = nullptr;
    QCheckBox* automatic_ = nullptr;
    QPushButton* open_ = nullptr;
    QPushButton* start_ = nullptr;
    QPushButton* ready_ = nullptr;
    QPushButton* stop_ = nullptr;
    QPushButton* redo_ = nullptr;
    QTableWidget* rows_ = nullptr;
    QLabel* prompt_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* summary_ = nullptr;
    QPlainTextEdit* log_ = nullptr;

    fleet::Plan shown_;                      // the plan as last opened
    std::vector<fleet::RecordEntry> lines_;  // the record as last read, and the run's lines
    std::size_t underWay_ = 0;               // the row a run is at (its number); 0: none
    std::set<std::string> redone_;           // the rows' names the next run does again
    bool running_ = false;
    bool closeAfterRun_ = false;
    ButtonStop* stopper_ = nullptr;  // while a run is under way
    QEventLoop* waiting_ = nullptr;  // while the operator is asked to connect a clock
};

}  // namespace building
