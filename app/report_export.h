#pragma once
// File > Export Report: the whole design in one PDF for a review: the
// Report page, then every worksheet in tab order, one page each (scaled down
// to fit where it is larger), with the design's name, the date and the page
// number on every page, through Qt's own PDF writer.

#include <QDateTime>
#include <QString>

#include <string>

class CNQWorkbookView;

// False with the reason when the file cannot be written; `pages` (when
// given) receives the number of pages written.
bool ExportDesignReport(CNQWorkbookView& workbook, const QString& designName, const QString& path,
                        const QDateTime& when, std::string& error, int* pages = nullptr);
