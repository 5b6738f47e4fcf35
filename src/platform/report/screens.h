#pragma once
#include "document.h"
#include "platform/printqueue.h"
#include <QString>
#include <deque>
#include <memory>
#include <vector>

// The windows of a report run and the printer, behind one service so that
// tests run reports without a display: the Qt implementation shows the
// progress window, "Select an Output" and the preview and prints through
// CUPS; the scripted one answers from a script and records what it was
// shown.
namespace Report {

enum class Output { None, Printer, Pdf };

// The printer a report prints on when it goes to the printer, as the caller
// left it: a printer name (blank: the default printer) and the copies.
struct PrinterSetup {
    PrinterSetup() = default;
    PrinterSetup(QString printer, int count, QString job = QString())
        : device(std::move(printer))
        , copies(count)
        , jobName(std::move(job))
    {
    }
    QString device;
    int copies = 1;
    // The name the print queue shows for the job: the report's title as
    // the catalogue names it; blank takes the document's title.
    QString jobName;
};
PrinterSetup &processPrinter();

class Progress {
public:
    virtual ~Progress() = default;
    virtual void setText(const QString &text) = 0;
    virtual void setPercent(int percent) = 0;
    // Lets the window answer (Cancel, redraws); true once it was cancelled.
    virtual bool poll() = 0;
};

class Screens {
public:
    virtual ~Screens() = default;
    // The progress window, its placement restored from the procedure's name
    // and stored again when it closes.
    virtual std::unique_ptr<Progress> progress(const QString &title, const QString &procedure) = 0;
    // "Select an Output": Printer or Pdf, None for "&Cancel".
    virtual Output chooseOutput(const QString &procedure) = 0;
    // The preview: true when the user prints from it, false when closed.
    virtual bool preview(const Document &document, const QString &procedure) = 0;
    // Prints every page. False when nothing could be printed (the reason
    // has been shown).
    virtual bool print(const Document &document, const PrinterSetup &printer) = 0;
    // Told of every run that read to its end, with its pages, before the
    // preview and the output.
    virtual void completed(const Document &) {}

    static Screens &instance();
    static void setInstance(Screens *screens);   // nullptr: the Qt one again
};

// Shows everything with Qt.
class QtScreens : public Screens {
public:
    std::unique_ptr<Progress> progress(const QString &title, const QString &procedure) override;
    Output chooseOutput(const QString &procedure) override;
    bool preview(const Document &document, const QString &procedure) override;
    bool print(const Document &document, const PrinterSetup &printer) override;
};

// Test double. Outputs and preview answers are taken from queues (an empty
// queue answers Printer and "closed"); the progress window cancels after the
// given number of polls when cancelAfterPolls is set.
class ScriptedScreens : public Screens {
public:
    std::deque<Output> outputs;
    std::deque<bool> previewAnswers;
    int cancelAfterPolls = -1;
    bool printSucceeds = true;

    // What happened.
    QStringList progressTitles;
    QStringList progressTexts;
    std::vector<int> percents;
    int polls = 0;
    int outputChoices = 0;
    int previews = 0;
    std::vector<Document> printed;
    std::vector<Document> documents;   // every completed run
    std::vector<PrinterSetup> printers;

    std::unique_ptr<Progress> progress(const QString &title, const QString &procedure) override;
    Output chooseOutput(const QString &procedure) override;
    bool preview(const Document &document, const QString &procedure) override;
    bool print(const Document &document, const PrinterSetup &printer) override;
    void completed(const Document &document) override { documents.push_back(document); }
};

// Installs screens for the lifetime of the scope.
class ScreensScope {
public:
    explicit ScreensScope(Screens &screens);
    ~ScreensScope();
    ScreensScope(const ScreensScope &) = delete;
    ScreensScope &operator=(const ScreensScope &) = delete;

private:
    Screens *m_previous;
};

}
