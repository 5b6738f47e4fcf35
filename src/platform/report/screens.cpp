#include "screens.h"
#include "render.h"
#include "platform/dialogs.h"
#include "platform/window/inimanager.h"
#include "platform/window/windowcontroller.h"
#include "ui_reportoutput.h"
#include "ui_reportpreview.h"
#include "ui_reportprogress.h"
#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>

namespace Report {

PrinterSetup &processPrinter()
{
    static PrinterSetup setup;
    return setup;
}

namespace {
Screens *g_screens = nullptr;
}

Screens &Screens::instance()
{
    static QtScreens qt;
    return g_screens ? *g_screens : qt;
}

void Screens::setInstance(Screens *screens) { g_screens = screens; }

ScreensScope::ScreensScope(Screens &screens)
    : m_previous(g_screens)
{
    g_screens = &screens;
}

ScreensScope::~ScreensScope() { g_screens = m_previous; }

// --- Qt ---

namespace {

class QtProgress : public Progress {
public:
    QtProgress(const QString &title, const QString &procedure)
        : m_procedure(procedure)
    {
        m_ui.setupUi(&m_dialog);
        m_dialog.setWindowTitle(title);
        m_dialog.setWindowModality(Qt::ApplicationModal);
        QObject::connect(m_ui.cancelButton, &QPushButton::clicked, &m_dialog, [this] { m_cancelled = true; });
        QObject::connect(&m_dialog, &QDialog::rejected, &m_dialog, [this] { m_cancelled = true; });
        IniManager::global().fetch(m_procedure, &m_dialog);
        m_dialog.show();
    }
    ~QtProgress() override
    {
        IniManager::global().update(m_procedure, &m_dialog);
        m_dialog.hide();
    }
    void setText(const QString &text) override { m_ui.userText->setText(text); }
    void setPercent(int percent) override
    {
        m_ui.progressBar->setValue(percent);
        m_ui.percentText->setText(QString::number(percent) + QStringLiteral("% Complete"));
    }
    bool poll() override
    {
        QCoreApplication::processEvents();
        return m_cancelled;
    }

private:
    QString m_procedure;
    QDialog m_dialog;
    Ui::ReportProgress m_ui;
    bool m_cancelled = false;
};

class PreviewDialog : public QDialog {
public:
    explicit PreviewDialog(const Document &document)
        : m_document(document)
    {
        m_ui.setupUi(this);
        const int pages = std::max(1, int(document.pages.size()));
        m_ui.pageSpin->setMaximum(pages);
        m_ui.pageCount->setText(QStringLiteral("av ") + QString::number(pages));
        connect(m_ui.pageSpin, &QSpinBox::valueChanged, this, [this] { show(); });
        connect(m_ui.previousButton, &QPushButton::clicked, this, [this] { m_ui.pageSpin->stepDown(); });
        connect(m_ui.nextButton, &QPushButton::clicked, this, [this] { m_ui.pageSpin->stepUp(); });
        connect(m_ui.zoomInButton, &QPushButton::clicked, this, [this] { zoom(1.25); });
        connect(m_ui.zoomOutButton, &QPushButton::clicked, this, [this] { zoom(0.8); });
        show();
    }

protected:
    // The page opens showing its whole width, in the size the window opens
    // with (its stored placement included); the zoom buttons go on from
    // there.
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        if (m_fitted)
            return;
        m_fitted = true;
        // Its size of the .ui or a stored one, as far as the screen has
        // room, its frame included.
        if (const QScreen *screen = this->screen()) {
            const QRect outer = frameGeometry();
            const QRect inner = geometry();
            const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                                 outer.bottom() - inner.bottom());
            setGeometry(WindowController::keptInside(inner.marginsAdded(frame), screen->availableGeometry())
                            .marginsRemoved(frame));
        }
        // Moved to a screen of another scale: drawn again for it.
        if (QWindow *window = windowHandle())
            connect(window, &QWindow::screenChanged, this, [this] { show(); });
        const int room = m_ui.pageArea->viewport()->width() - m_ui.pageArea->verticalScrollBar()->sizeHint().width() - 4;
        if (room > 0 && m_document.pageWidth > 0) {
            m_dpi = std::clamp(room * 2540.0 / m_document.pageWidth, 30.0, 400.0);
            show();
        }
    }

private:
    void zoom(double by)
    {
        m_dpi = std::clamp(m_dpi * by, 30.0, 400.0);
        show();
    }
    // The page is drawn in the screen's own pixels (devicePixelRatio of
    // them to one pixel of the layout), so that it is sharp at any scale;
    // at the highest zooms no finer than 600 dpi, which keeps the image of
    // an A4 page within some 140 MB.
    void show()
    {
        const double drawn = std::min(m_dpi * devicePixelRatioF(), std::max(m_dpi, 600.0));
        QImage image = pageImage(m_document, m_ui.pageSpin->value() - 1, drawn);
        image.setDevicePixelRatio(drawn / m_dpi);
        m_ui.pageView->setPixmap(QPixmap::fromImage(image));
        m_ui.pageView->resize(image.deviceIndependentSize().toSize());
    }

    const Document &m_document;
    Ui::ReportPreview m_ui;
    double m_dpi = 80;
    bool m_fitted = false;
};

}

std::unique_ptr<Progress> QtScreens::progress(const QString &title, const QString &procedure)
{
    return std::make_unique<QtProgress>(title, procedure);
}

Output QtScreens::chooseOutput(const QString &)
{
    QDialog dialog;
    Ui::ReportOutput ui;
    ui.setupUi(&dialog);
    if (dialog.exec() != QDialog::Accepted)
        return Output::None;
    return ui.pdfOption->isChecked() ? Output::Pdf : Output::Printer;
}

bool QtScreens::preview(const Document &document, const QString &)
{
    PreviewDialog dialog(document);
    const QString placement = QStringLiteral("PrintPreview");
    IniManager::global().fetch(placement, &dialog);
    const bool print = dialog.exec() == QDialog::Accepted;
    IniManager::global().update(placement, &dialog);
    return print;
}

bool QtScreens::print(const Document &document, const PrinterSetup &setup)
{
    const PrintQueue::PrinterChoice choice = PrintQueue::choosePrinter(setup.device);
    if (!choice.message.isEmpty())
        Dialogs::instance().message(choice.message, QStringLiteral("Advarsel!"), Dialogs::Exclamation);
    if (choice.name.isEmpty())
        return false;
    // The pages go to the print system as a PDF of their own size, with the
    // report's title as the job's name, so that the queue's answer to this
    // very job is known.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("utskrift.pdf"));
    QString error;
    QString refused;
    if (!dir.isValid() || !writePdf(document, file, &error))
        refused = QStringLiteral("Utskriften til ") + choice.name + QStringLiteral(" kunne ikke lages.|")
            + (error.isEmpty() ? dir.errorString() : error);
    else
        refused = PrintQueue::submit(file, choice.name, setup.copies,
                                     setup.jobName.trimmed().isEmpty() ? document.title : setup.jobName);
    if (!refused.isEmpty()) {
        Dialogs::instance().message(refused, QStringLiteral("Advarsel!"), Dialogs::Exclamation);
        return false;
    }
    return true;
}

// --- Scripted ---

namespace {
class ScriptedProgress : public Progress {
public:
    explicit ScriptedProgress(ScriptedScreens &s)
        : m_s(s)
    {
    }
    void setText(const QString &text) override { m_s.progressTexts << text; }
    void setPercent(int percent) override { m_s.percents.push_back(percent); }
    bool poll() override
    {
        ++m_s.polls;
        return m_s.cancelAfterPolls >= 0 && m_s.polls >= m_s.cancelAfterPolls;
    }

private:
    ScriptedScreens &m_s;
};
}

std::unique_ptr<Progress> ScriptedScreens::progress(const QString &title, const QString &)
{
    progressTitles << title;
    return std::make_unique<ScriptedProgress>(*this);
}

Output ScriptedScreens::chooseOutput(const QString &)
{
    ++outputChoices;
    if (outputs.empty())
        return Output::Printer;
    const Output o = outputs.front();
    outputs.pop_front();
    return o;
}

bool ScriptedScreens::preview(const Document &, const QString &)
{
    ++previews;
    if (previewAnswers.empty())
        return false;
    const bool a = previewAnswers.front();
    previewAnswers.pop_front();
    return a;
}

bool ScriptedScreens::print(const Document &document, const PrinterSetup &printer)
{
    printed.push_back(document);
    printers.push_back(printer);
    return printSucceeds;
}

}
