#include "run.h"
#include "render.h"
#include "platform/dialogs.h"
#include "platform/errormanager.h"
#include "platform/threadcontext.h"
#include <QElapsedTimer>
#include <QFileInfo>
#include <cmath>

namespace Report {

QString withPdfExtension(const QString &name)
{
    return QFileInfo(name).suffix().isEmpty() ? name + QStringLiteral(".PDF") : name;
}

Run::Run(RunSettings settings)
    : m_settings(std::move(settings))
{
}

Run::~Run() = default;

Result Run::exec()
{
    ErrorManager &em = ErrorManager::global();
    em.registerProcedure(m_settings.procedure);
    struct Unregister {
        ErrorManager &em;
        ~Unregister() { em.unregisterProcedure(); }
    } unregister{em};

    Screens &screens = Screens::instance();
    std::unique_ptr<Progress> progress = screens.progress(m_settings.progressTitle, m_settings.procedure);

    Output chosen = Output::Printer;
    bool preview = m_settings.preview;
    switch (m_settings.outputs) {
    case RunSettings::Outputs::PdfOnly:
        chosen = Output::Pdf;
        preview = false;
        break;
    case RunSettings::Outputs::PrinterOnly:
        chosen = Output::Printer;
        break;
    case RunSettings::Outputs::Choose:
        chosen = screens.chooseOutput(m_settings.procedure);
        if (chosen == Output::None)
            return Result::Cancelled;
        break;
    }
    progress->setText(m_settings.progressText);
    progress->setPercent(0);

    auto readError = [&] {
        em.setFile(m_settings.table);
        em.setErrorFromContext();
        em.throwMessage(ErrorManager::RecordRetrievalError);
    };

    // The first kept record decides whether the report opens at all.
    const Read first = read();
    if (first == Read::Error) {
        readError();
        return Result::Failed;
    }
    if (first == Read::End) {
        progress.reset();
        em.throwMessage(ErrorManager::NoRecords);
        return Result::NoRecords;
    }

    PageBuilder builder(m_document, m_settings.margins);
    open(builder);
    detail(builder);
    qint64 records = 1;

    bool cancelled = false;
    bool failed = false;
    QElapsedTimer slice;
    for (bool more = true; more;) {
        slice.start();
        while (slice.elapsed() < m_settings.sliceMs) {
            const Read r = read();
            if (r == Read::End) {
                more = false;
                break;
            }
            if (r == Read::Error) {
                readError();
                more = false;
                cancelled = failed = true;
                break;
            }
            detail(builder);
            ++records;
        }
        if (!more)
            break;
        const double at = position();
        // Without an estimate the bar creeps towards its end.
        const int percent = at >= 0 ? int(at * 100) : int(100 - 100 / std::sqrt(1.0 + records / 50.0));
        progress->setPercent(std::clamp(percent, 0, 99));
        if (progress->poll()) {
            cancelled = true;
            break;
        }
    }
    closing(builder);
    builder.finish();
    progress->setPercent(100);
    progress.reset();

    if (cancelled)
        return failed ? Result::Failed : Result::Cancelled;
    Screens::instance().completed(m_document);
    const Result result = output(chosen, preview);
    if (result == Result::Printed)
        afterOutput();
    return result;
}

Result Run::output(Output chosen, bool preview)
{
    Screens &screens = Screens::instance();
    if (preview && !screens.preview(m_document, m_settings.procedure))
        return Result::Discarded;
    m_output = chosen;
    if (chosen == Output::Printer)
        return screens.print(m_document, processPrinter()) ? Result::Printed : Result::Failed;

    QString file = m_settings.pdfFile;
    if (file.trimmed().isEmpty()) {
        file = Dialogs::instance().saveFile(QStringLiteral("Save PDF File"), QString(),
                                            QStringLiteral("PDF|*.PDF|All|*.*"));
        if (file.isEmpty())
            return Result::Discarded;
        file = withPdfExtension(file);
    }
    QString error;
    if (!writePdf(m_document, file, &error)) {
        Dialogs::instance().message(QStringLiteral("PDF-filen ble ikke skrevet: ") + file + QStringLiteral("|Feil: ")
                                        + error,
                                    QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        return Result::Failed;
    }
    m_pdfWritten = file;
    return Result::Printed;
}

}
