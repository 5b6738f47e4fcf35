#pragma once
#include "docx.h"
#include <QString>
#include <QStringList>
#include <functional>

// A document made from a template: the template's bookmarks filled and the
// result written under the document's name. A ".docx" template is filled
// directly; a ".doc" template goes through the office suite's converter
// (to ".docx", filled, and back to ".doc"), when one is installed.
namespace DocumentFile {

// The office lock files that say a file is open in a word processor: the
// "~$" owner file beside it (the word processor shortens long names by one
// or two leading characters) and the ".~lock.<name>#" file.
QStringList lockFileNames(const QString &path);
// True when one of those lock files exists.
bool openElsewhere(const QString &path);

// The file tests, answering with the classic file codes the program's
// messages use (the table layer's codes of the same meaning).
namespace FileTest {
inline constexpr int Usable = 0;
inline constexpr int NotFound = 2;
inline constexpr int AccessDenied = 5;     // not permitted, or open in a word processor
inline constexpr int InvalidName = 45;     // a blank name or a directory
}
// A template must exist and be readable; a read-only template is usable.
int testTemplate(const QString &path);
// An existing document must be writable and not open; a missing one
// answers 2.
int testDocument(const QString &path);

// The converter for ".doc" templates.
struct Converter {
    // Full name of the converter program; blank when it is not installed.
    QString program;
    // Runs a program with arguments and waits for it: its exit status, or
    // -1 when it could not be started or did not end normally.
    std::function<int(const QString &program, const QStringList &arguments)> run;
};

enum class Outcome {
    Made,                // the document is written
    TemplateUnreadable,  // the template file could not be read
    TemplateInvalid,     // not a document whose bookmarks can be filled
    ConverterMissing,    // a ".doc" template and no converter installed
    ConversionFailed,    // the converter did not give a document
    WriteFailed,         // the document could not be written
};
struct Result {
    Outcome outcome = Outcome::Made;
    QString detail;   // why, in words, for the user
    bool made() const { return outcome == Outcome::Made; }
};

// True when the template's name ends in ".doc" (any case).
bool needsConverter(const QString &templatePath);

// Fills the template's bookmarks and writes the result to documentPath
// through KeptFile (an earlier document of that name is replaced whole or
// not at all; WriteFailed says why). The template is only read.
Result makeFromTemplate(const QString &templatePath, const QString &documentPath, const Docx::Bookmarks &bookmarks,
                        const Converter &converter);

}
