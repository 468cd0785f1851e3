#pragma once
// File > Export Report: the whole design in one PDF for a review: the
// Report page, then every worksheet in tab order, one page each (scaled down
// to fit where it is larger), with the design's name, the date and the page
// number on every page, through Qt's own PDF writer.

#include <QDateTime>
#include <QString>

#include <string>

class CNQWorkbookView;

// The PDF is made in memory and written whole as WriteOutputFile writes
// (platform/output_file.h): a regular file by a rename, so that a write
// killed or refused leaves the old file; a device or a pipe in place.
// False with "Cannot write the file <path>: <reason>" when it cannot be
// written; `pages` (when given) receives the number of pages written.
// What a file chooser for one of the design's outputs (its report, a plot's
// data) offers, without a suffix: the design's file in its folder without
// its own suffix, or, for a design never saved, its title.
QString DesignOutputStem(const QString& designPath, const QString& title);

bool ExportDesignReport(CNQWorkbookView& workbook, const QString& designName, const QString& path,
                        const QDateTime& when, std::string& error, int* pages = nullptr);
