// The building window's parts without clocks: the labels, the model's marks, sorting, filter
// and batches, the list's files, the command line, the password's rule, the report.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "building/CommandLine.h"
#include "building/Labels.h"
#include "building/Launcher.h"
#include "building/PasswordDialog.h"
#include "building/RowModel.h"
#include "building/RowsFile.h"
#include "building/SavedReport.h"
#include "fleet/Parameters.h"

namespace {

using building::Row;
using building::RowModel;
using fleet::ResultKind;

fleet::ParameterSet Values(std::int64_t timeZone) {
    fleet::ParameterSet set;
    for (std::size_t i = 0; i < fleet::kParameterCount; ++i)
        set.values[i] = fleet::kParameters[i].low;
    set.values[*fleet::FindParameter("time_zone_h")] = timeZone;
    return set;
}

// A row as it stands before its clock is asked: no name, no result, no values read.
Row ClockRow(const std::string& host, std::uint16_t port = 80) {
    return {{}, {host, port}, std::nullopt, {}};
}

// Any kind but Ok carries the same fixed detail text, which the tooltip and the CSV checks look
// for. Without a second argument the result holds no values, as after a clock that did not answer.
fleet::TargetResult Result(ResultKind kind, std::optional<fleet::ParameterSet> values = {}) {
    fleet::TargetResult r;
    r.kind = kind;
    r.detail = kind == ResultKind::Ok ? "" : "what went wrong";
    r.values = values;
    return r;
}

TEST(BuildingLabels, EachParameterIsNamedAsTheMainWindowNamesIt) {
    // As the main window's form labels them (FmainWin.ui), all twelve, each its own.
    EXPECT_EQ(building::ParameterLabel(0), QStringLiteral("IP-адрес шлюза"));
    EXPECT_EQ(building::ParameterLabel(*fleet::FindParameter("time_zone_h")),
              QStringLiteral("Часовой пояс, ч"));
    // A set drops repeats, so its size equals the parameter count only if no two parameters share
    // a label.
    QSet<QString> seen;
    for (std::size_t i = 0; i < fleet::kParameterCount; ++i) {
        const QString label = building::ParameterLabel(i);
        // A label equal to the parameter's key would mean that the key had been shown in place of
        // a real name.
        EXPECT_NE(label, QString::fromLatin1(fleet::kParameters[i].key)) << i;
        seen.insert(label);
    }
    EXPECT_EQ(seen.size(), static_cast<qsizetype>(fleet::kParameterCount));
}

// Two clocks differ only in their time zone, 3 and 5, and the profile asks for 3: the first cell
// must stay plain while the second gets all three marks.
TEST(BuildingModel, AValueOffTheProfileIsMarkedBySignColourAndTip) {
    RowModel model;
    model.Append({ClockRow("127.0.0.1"), ClockRow("127.0.0.2")});
    model.SetResult(0, Result(ResultKind::Ok, Values(3)));
    model.SetResult(1, Result(ResultKind::Ok, Values(5)));
    // Results are announced in batches; Flush brings the pending batch out now, without waiting
    // for the event loop.
    model.Flush();
    fleet::ParameterSet profile;
    const std::size_t zone = *fleet::FindParameter("time_zone_h");
    // Only this one value is set. The profile's other parameters stay empty, which the last check
    // of the test relies on.
    profile.values[zone] = 3;
    model.SetProfile(profile);
    // The parameter columns follow kFirstParameter in the order of fleet::kParameters, so an index
    // in that table is also the offset of the column.
    const int column = RowModel::kFirstParameter + static_cast<int>(zone);
    const QModelIndex same = model.index(0, column);
    const QModelIndex off = model.index(1, column);
    EXPECT_EQ(same.data().toString(), "3");
    // An invalid QVariant leaves the view its default colour, and below, no tooltip: an unmarked
    // cell has to return nothing at all, not a neutral value.
    EXPECT_FALSE(same.data(Qt::ForegroundRole).isValid());
    EXPECT_FALSE(same.data(Qt::ToolTipRole).isValid());
    EXPECT_EQ(off.data().toString(), QStringLiteral("≠ 5"));
    EXPECT_TRUE(off.data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(off.data(Qt::ToolTipRole).toString(), QStringLiteral("в профиле: 3"));
    // A parameter the profile does not give is never marked.
    EXPECT_EQ(model.index(1, RowModel::kFirstParameter).data().toString(), "0.0.0.0");
}

TEST(BuildingModel, ResultsComeInBatchesAndKeepTheValuesLastRead) {
    RowModel model;
    std::vector<Row> rows;
    for (int i = 1; i <= 16000; ++i) {
        rows.push_back(
            ClockRow("127.1." + std::to_string(i / 250) + "." + std::to_string(i % 250)));
    }
    EXPECT_EQ(model.Append(rows), 16000u);
    EXPECT_EQ(model.Append({ClockRow("127.1.0.1")}), 0u);  // listed already
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    for (std::size_t i = 100; i < 16000; i += 7)
        model.SetResult(i, Result(ResultKind::Ok, Values(1)));
    // The event loop has not run since the first SetResult, so the batch is still pending here;
    // the wait below lets it run and ends as soon as the signal comes.
    EXPECT_EQ(changed.count(), 0);  // not one signal a row
    ASSERT_TRUE(changed.wait(2000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 100);
    // The one signal spans from the first changed row to the last, with the untouched rows between
    // them. The last is 15997: 15999 - 100 is 15899, which leaves 2 when divided by 7.
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 15999 - (15999 - 100) % 7);
    // A verify's result holds no values: those read before stay shown.
    model.SetResult(100, Result(ResultKind::Differ));
    model.Flush();
    EXPECT_EQ(model.index(100, RowModel::kFirstParameter).data().toString(), "0.0.0.0");
    // The kind in the column, the tool's detail beside it as the tip.
    EXPECT_EQ(model.index(100, RowModel::kState).data().toString(), QStringLiteral("отличается"));
    EXPECT_EQ(model.index(100, RowModel::kState).data(Qt::ToolTipRole).toString(),
              "what went wrong");
}

TEST(BuildingModel, SortsAddressesAsNumbersAndFiltersTheFailed) {
    RowModel model;
    model.Append({ClockRow("127.0.0.10"), ClockRow("127.0.0.9"), ClockRow("127.0.0.100"),
                  ClockRow("clock.example", 81), ClockRow("127.0.0.9", 8080)});
    // Row 3, the host name, is given no result, so it stands for a clock that was not asked in the
    // sorts and the filter below.
    model.SetResult(0, Result(ResultKind::Ok, Values(1)));
    model.SetResult(1, Result(ResultKind::NoAnswer));
    model.SetResult(2, Result(ResultKind::WrongPassword));
    model.SetResult(4, Result(ResultKind::Ok, Values(-3)));
    model.Flush();
    building::RowFilter filter;
    filter.setSourceModel(&model);
    // Reads the addresses through the filter, so it gives the rows as the table would show them,
    // not as the model holds them.
    const auto order = [&] {
        QStringList addresses;
        for (int r = 0; r < filter.rowCount(); ++r)
            addresses << filter.index(r, RowModel::kAddress).data().toString();
        return addresses;
    };
    // Addresses as numbers, then the port; host names after them. A column's values as numbers,
    // the rows without one first.
    const int zone =
        RowModel::kFirstParameter + static_cast<int>(*fleet::FindParameter("time_zone_h"));
    const struct {
        int column;
        QStringList order;
    } sorts[] = {
        {RowModel::kAddress,
         {"127.0.0.9:80", "127.0.0.9:8080", "127.0.0.10:80", "127.0.0.100:80", "clock.example:81"}},
        {zone,
         {"127.0.0.9:80", "127.0.0.100:80", "clock.example:81", "127.0.0.9:8080", "127.0.0.10:80"}},
        // By the kind of the result (in the order of fleet::ResultKind), those never asked first;
        // rows of one kind keep the order they had.
        {RowModel::kState,
         {"clock.example:81", "127.0.0.9:8080", "127.0.0.10:80", "127.0.0.100:80", "127.0.0.9:80"}},
    };
    for (const auto& s : sorts) {
        filter.sort(s.column);
        EXPECT_EQ(order(), s.order) << s.column;
    }
    // «Только с ошибками»: the rows whose last result failed (not those never asked).
    filter.sort(RowModel::kAddress);
    filter.SetErrorsOnly(true);
    EXPECT_EQ(order(), (QStringList{"127.0.0.9:80", "127.0.0.100:80"}));
    // A clock that comes right leaves the filtered list.
    model.SetResult(1, Result(ResultKind::Ok, Values(1)));
    model.Flush();
    EXPECT_EQ(filter.rowCount(), 1);
}

TEST(BuildingFiles, HostsFilesAndPlansAreReadByTheFleetsReaders) {
    const struct {
        const char* name;
        QByteArray text;
        std::vector<std::pair<std::string, std::string>> rows;  // name, target; empty: refused
    } cases[] = {
        {"hosts",
         "# building\n127.0.0.1\n127.0.0.2:8080\n\n",
         {{"", "127.0.0.1:81"}, {"", "127.0.0.2:8080"}}},
        {"plan",
         "name;clock_address\nЭтаж 1;127.0.0.5\nЭтаж 2;127.0.0.6\n",
         {{"Этаж 1", "127.0.0.5:81"}, {"Этаж 2", "127.0.0.6:81"}}},
        {"plan in Windows-1251",
         "name,clock_address\n\xDD\xF2\xE0\xE6,127.0.0.7\n",
         {{"Этаж", "127.0.0.7:81"}}},
        {"bad host", "127.0.0.1:99999\n", {}},
        {"plan without addresses", "name,clock_address\nЭтаж 1,\n", {}},
        {"empty", "# nothing\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal is a FileError. Reaching the line after the call means the text was accepted,
        // which is a failure for a case without rows; in the handler it is the other way round,
        // and the error must also have a text to show.
        try {
            const std::vector<Row> rows = building::RowsOfText(c.text, 81);
            ASSERT_FALSE(c.rows.empty()) << "read, though it should be refused";
            ASSERT_EQ(rows.size(), c.rows.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                EXPECT_EQ(rows[i].name, c.rows[i].first);
                EXPECT_EQ(rows[i].target.Name(), c.rows[i].second);
            }
        } catch (const building::FileError& e) {
            EXPECT_TRUE(c.rows.empty()) << e.what();
            EXPECT_STRNE(e.what(), "");
        }
    }
}

TEST(BuildingCommandLine, OptionsAndTheirErrors) {
    // Where exit is 0 or more, the fields after it are fillers: the loop moves on before comparing
    // them. Port 0 is refused for the clocks but accepted as the local port.
    const struct {
        QStringList args;
        int exit;  // -1: starts
        QString file;
        bool read, quitAfter;
        int port, timeout, localPort;
    } cases[] = {
        {{}, -1, {}, false, false, 80, 500, 6869},
        {{"list.txt", "--read", "--quit-after"}, -1, "list.txt", true, true, 80, 500, 6869},
        {{"--port", "8080", "--timeout", "250", "--local-port", "0", "a.csv"},
         -1,
         "a.csv",
         false,
         false,
         8080,
         250,
         0},
        {{"--read"}, 2, {}, false, false, 0, 0, 0},
        {{"--port", "0"}, 2, {}, false, false, 0, 0, 0},
        {{"--timeout", "x"}, 2, {}, false, false, 0, 0, 0},
        {{"--bogus"}, 2, {}, false, false, 0, 0, 0},
        {{"a", "b"}, 2, {}, false, false, 0, 0, 0},
        {{"--help"}, 0, {}, false, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The program's own name goes first, as in QCoreApplication::arguments(), so the parser
        // must not take it for the list file.
        const building::CommandLine line =
            building::ParseCommandLine(QStringList{"ntpclock-building"} + c.args);
        if (c.exit >= 0) {
            EXPECT_FALSE(line.start);
            EXPECT_EQ(line.exit, c.exit);
            EXPECT_FALSE(line.text.isEmpty());
            continue;
        }
        // Stops the test if there is nothing to start with, since the checks below dereference it.
        ASSERT_TRUE(line.start) << line.text.toStdString();
        EXPECT_EQ(line.start->file, c.file);
        EXPECT_EQ(line.start->read, c.read);
        EXPECT_EQ(line.start->quitAfter, c.quitAfter);
        EXPECT_EQ(line.start->link.port, c.port);
        EXPECT_EQ(line.start->link.timeoutMs, c.timeout);
        EXPECT_EQ(line.start->link.localPort, c.localPort);
    }
    EXPECT_TRUE(building::HelpText().contains("--quit-after"));
}

TEST(BuildingPassword, TheClocksRuleWithTheRefusedCharactersNamed) {
    // Eight characters are taken and nine refused, which pins the limit on both sides. A tab
    // cannot be seen in a message, so it is expected by its code point, while a visible character
    // is quoted as typed.
    const struct {
        QString typed;
        QString says;  // empty: taken
    } cases[] = {
        {"Tq9#zX", {}},
        {"12345678", {}},
        {"", QStringLiteral("пуст")},
        {"ab cd", QStringLiteral("пробел")},
        {QStringLiteral("пароль1"), QStringLiteral("«п»")},
        {QStringLiteral("a\tb"), QStringLiteral("U+0009")},
        {"123456789", QStringLiteral("длиннее 8")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString problem = building::PasswordProblem(c.typed);
        if (c.says.isEmpty()) {
            EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        } else {
            // Only the telling part of the message is compared, so the wording around it may
            // change.
            EXPECT_TRUE(problem.contains(c.says)) << problem.toStdString();
        }
    }
}

TEST(BuildingLauncher, TheConfigWindowReadsTheClockAtStart) {
    EXPECT_EQ(building::ConfigArguments({"127.0.0.5", 8080}),
              (QStringList{"--clock", "127.0.0.5:8080", "--read"}));
    EXPECT_TRUE(building::ConfigProgramPath().endsWith("ntpclock-config"));
    // Not beside the tests: it cannot be started, and says so.
    EXPECT_FALSE(building::DetachedLaunch()(building::ConfigProgramPath(), {"--read"}));
}

// Three rows cover a clock that was read, one that failed and one not asked; the same rows are
// then saved in both formats, which SaveReport tells apart by the file name's extension.
TEST(BuildingReport, CsvForARussianSpreadsheetAndTheToolsJson) {
    std::vector<Row> rows{ClockRow("127.0.0.1"), ClockRow("127.0.0.2"), ClockRow("127.0.0.3")};
    // The name contains the separator of the CSV, so the field has to come out in quotes or the
    // columns after it would shift.
    rows[0].name = "Этаж 1; восток";
    rows[0].result = Result(ResultKind::Ok, Values(3));
    // A row keeps the values last read apart from its result. No model fills them in here, so both
    // are set by hand.
    rows[0].values = Values(3);
    rows[1].result = Result(ResultKind::NoAnswer);
    QTemporaryDir dir;
    // SaveReport returns the problem as text; an empty string means that the file was written.
    ASSERT_EQ(building::SaveReport(dir.filePath("r.csv"), rows), QString());
    QFile csv(dir.filePath("r.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // The byte order mark lets a spreadsheet recognise UTF-8 and show the Cyrillic names properly.
    // It is three bytes long, hence the mid(3) below.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
    // The header and three rows. The empty piece after the last line break is dropped by the
    // split.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("name;target;result;detail;gateway;netmask;"));
    EXPECT_TRUE(lines[0].endsWith(";differences"));
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("\"Этаж 1; восток\";127.0.0.1:80;ok;;0.0.0.0;")));
    // The failed clock has its detail filled in and then an empty gateway, as no values were read
    // from it.
    EXPECT_TRUE(lines[2].startsWith(";127.0.0.2:80;no_answer;what went wrong;;"))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].startsWith(";127.0.0.3:80;;")) << lines[3].toStdString();  // never asked

    ASSERT_EQ(building::SaveReport(dir.filePath("r.json"), rows), QString());
    QFile json(dir.filePath("r.json"));
    ASSERT_TRUE(json.open(QIODevice::ReadOnly));
    const QJsonArray array = QJsonDocument::fromJson(json.readAll()).array();
    // A text that is not valid JSON gives an empty array, so this check catches a broken file too.
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(array[0]["result"].toString(), "ok");
    // The time zone has to be a JSON number: toInt() on a string would give 0.
    EXPECT_EQ(array[0]["parameters"]["time_zone_h"].toInt(), 3);
    EXPECT_EQ(array[1]["result"].toString(), "no_answer");
    // The two formats differ for a clock that was not asked: the CSV leaves its result empty, the
    // JSON names it not_started.
    EXPECT_EQ(array[2]["result"].toString(), "not_started");
}

}  // namespace
