// The floor of the building window's start-up: a bare program that builds and shows the same
// widgets as ntpclock-building (the menus and their actions, the tool bar, the filter, a table
// with the same columns over an empty model behind a sorting proxy, the status bar with its
// progress bar), with no logic, linked with the same Qt modules. It exits after its first paint
// (ShowProbe.h).

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QSortFilterProxyModel>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>

#include "ShowProbe.h"

namespace {

class Empty final : public QAbstractTableModel {
  public:
    int rowCount(const QModelIndex&) const override { return 0; }
    int columnCount(const QModelIndex&) const override { return 15; }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
        return QStringLiteral("Столбец %1").arg(section + 1);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Здание: NTP-часы"));
    QToolBar* bar = window.addToolBar(QStringLiteral("Действия"));
    const char* menus[][7] = {
        {"&Файл", "Открыть список…", "Добавить…", "Найти часы…", "Сохранить отчёт…", "Выход",
         nullptr},
        {"&Действия", "Считать", "Записать профиль…", "Проверить по профилю…",
         "Сбросить сетевые параметры", "Сменить пароль…", "Остановить"},
        {"&Профиль", "Открыть профиль…", "Сохранить профиль…", "Профиль из выбранных часов",
         "Ввод в эксплуатацию…", nullptr, nullptr},
        {"&Справка", "О программе", nullptr, nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& m : menus) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromUtf8(m[0]));
        for (int i = 1; i < 7 && m[i]; ++i) {
            QAction* a = menu->addAction(QString::fromUtf8(m[i]));
            if (i < 4) bar->addAction(a);
        }
    }
    auto* filter = new QCheckBox(QStringLiteral("только с ошибками"));
    bar->addWidget(filter);
    Empty model;
    QSortFilterProxyModel proxy;
    proxy.setSourceModel(&model);
    auto* table = new QTableView;
    table->setModel(&proxy);
    table->setSortingEnabled(true);
    table->horizontalHeader()->setStretchLastSection(true);
    window.setCentralWidget(table);
    auto* progress = new QProgressBar;
    progress->setFormat(QStringLiteral("%v из %m"));
    window.statusBar()->addWidget(new QLabel(QStringLiteral("Готово")), 1);
    window.statusBar()->addPermanentWidget(progress);
    window.resize(1000, 560);
    new bench::ExitAfterFirstPaint(&window);
    window.show();
    return app.exec();
}
