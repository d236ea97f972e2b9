#pragma once
// «Сохранить отчёт…»: the list as a file. CSV as a Russian spreadsheet opens it (';' between the
// fields, UTF-8 with a byte-order mark), with the tool's columns: name, target, result, detail,
// each parameter under its key, the differences; or the tool's JSON (fleet::WriteJson), the
// array `ntpclock-cli --json` writes.

#include <QByteArray>
#include <QString>
#include <vector>

#include "building/RowModel.h"

namespace building {

QByteArray ReportCsv(const std::vector<Row>& rows);
QByteArray ReportJson(const std::vector<Row>& rows);

// Writes the report (JSON when the path ends in .json, else CSV); the error's text, or empty.
QString SaveReport(const QString& path, const std::vector<Row>& rows);

}  // namespace building
