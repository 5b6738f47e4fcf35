#pragma once
#include "layout.h"
#include "screens.h"

// The run every built-in report shares: progress window, choice of output,
// reading in slices on the GUI thread with a working Cancel, "No Records"
// for an empty range, the closing bands, then preview and output to the
// printer or a PDF file. A report derives from Run and supplies its reading
// and its bands.
namespace Report {

// What reading the next record gave: a record to process, the end of the
// range, or a table error (reported by the run, which then ends cancelled).
enum class Read { Kept, End, Error };

enum class Result {
    Printed,     // the pages went to the printer or the PDF file
    Discarded,   // completed, but the preview was closed or "Save PDF File" cancelled
    Cancelled,   // "&Cancel" in the output choice or "Cancel" while reading
    NoRecords,   // nothing in the range ("No Records" was shown)
    Failed,      // a read error, or the output could not be written (shown)
};

struct RunSettings {
    QString procedure;                                   // "Rapport01": placements, error messages
    QString progressTitle = QStringLiteral("Progress...");
    QString progressText = QStringLiteral("Lager rapport");
    enum class Outputs { Choose, PdfOnly, PrinterOnly };
    Outputs outputs = Outputs::Choose;
    bool preview = false;
    // The PDF file when PDF output is chosen; blank asks with "Save PDF File".
    QString pdfFile;
    // The table read, named in a read error.
    QString table;
    Margins margins;
    // Time slice of one reading cycle between two looks at the progress window.
    int sliceMs = 50;
};

class Run {
public:
    explicit Run(RunSettings settings);
    virtual ~Run();
    Run(const Run &) = delete;
    Run &operator=(const Run &) = delete;

    Result exec();

    const Document &document() const { return m_document; }
    // The PDF file written by the run, blank when none.
    QString pdfWritten() const { return m_pdfWritten; }
    Output output() const { return m_output; }

protected:
    // The next kept record (the record filter is part of reading).
    virtual Read read() = 0;
    // An estimate of the position in the range, 0 to 1; below 0 when unknown.
    virtual double position() { return -1; }
    // Once, after the first record was found and before it is processed:
    // page header and anything else the report sets up on the builder.
    virtual void open(PageBuilder &) {}
    // The per-record step for each kept record.
    virtual void detail(PageBuilder &builder) = 0;
    // The closing step: runs after the last record (also after a cancel).
    virtual void closing(PageBuilder &) {}
    // Runs after the pages went to the output.
    virtual void afterOutput() {}

    RunSettings m_settings;
    Document m_document;

private:
    Result output(Output output, bool preview);

    QString m_pdfWritten;
    Output m_output = Output::None;
};

// A name without extension gets ".PDF".
QString withPdfExtension(const QString &name);

}
