#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

// Filling the bookmarks of a word-processing document (.docx: a zip
// archive of XML parts). Works on the archive's bytes in memory, so the
// same code serves files and tests.
namespace Docx {

struct Bookmark {
    QString name;
    QString value;
};
using Bookmarks = std::vector<Bookmark>;

struct Filled {
    QByteArray data;   // the new archive
    QString error;     // why the template could not be read; blank on success
    bool ok() const { return error.isEmpty(); }
};

// Fills every bookmark of the main text, the headers and the footers whose
// name is among the bookmarks given (names compared exactly; a name the
// document does not hold is passed over):
// - the bookmark's content (the runs between its start and its end) is
//   replaced by one run that keeps the formatting of the first run it
//   replaces;
// - a collapsed bookmark (nothing between start and end) gets the run at
//   its mark, formatted as the run before the mark in its paragraph;
// - line breaks in a value become line breaks of the run; characters XML
//   cannot carry are left out; an empty value leaves the bookmark empty.
// Every other part of the archive is carried over as it is, and in the
// parts filled everything outside the filled bookmarks keeps its text,
// whitespace-only text included. A template that is not a readable
// archive, whose main text is missing or not well-formed XML, that holds
// macros (a macro-enabled document under any name: MacroText()) or is
// larger than MaxTemplateSize (TooLargeText()) gives an error and no data.
Filled fillBookmarks(const QByteArray &docx, const Bookmarks &bookmarks);

// The largest XML part read into memory; a larger one is refused.
inline constexpr qint64 MaxPartSize = 64LL * 1024 * 1024;
// The largest template taken; a larger one is refused before it is read.
inline constexpr qint64 MaxTemplateSize = 32LL * 1024 * 1024;
QString MacroText();
QString TooLargeText(qint64 size);

}
