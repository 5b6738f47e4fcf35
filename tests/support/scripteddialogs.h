#pragma once
#include "platform/dialogs.h"
#include <deque>
#include <vector>

// Test double: answers from a script of expected boxes and dialogs, in
// order, and records every one shown. Anything the script did not expect
// (another kind, other text or caption, a button the box does not have) is
// recorded as a failure and answered 0 (message) or empty (dialog), and the
// script does not advance. failures() also lists the steps never reached.
class ScriptedDialogs : public Dialogs {
public:
    enum Kind { Message, OpenFile, SaveFile, Directory, Printer };

    // One expected box or dialog and its answer.
    struct Step {
        Kind kind = Message;
        QString text;              // blank: any text
        bool textContains = false; // text is a part of the shown text
        QString caption;           // blank: any caption
        int button = 0;            // answer by 1-based button index ...
        QString buttonText;        // ... or by label ("Ja" or "&Ja"); wins when set
        QString path;              // dialog answer; blank: cancelled
    };

    // What was shown, and what it was answered.
    struct Shown {
        Kind kind = Message;
        QString text;      // message text as given (with "|"), or the dialog's directory / proposal / current printer
        QString caption;
        Icon icon = None;
        QString buttons;   // message buttons as given, or the file filter
        int defaultButton = 0;
        int answer = 0;
        QString path;      // dialog answer
        bool expected = false;
    };

    ScriptedDialogs() = default;
    ~ScriptedDialogs() override;

    ScriptedDialogs &expect(const Step &step);
    // A message whose text is exactly text (blank: any), answered by index
    // or by label.
    ScriptedDialogs &expectMessage(const QString &text, int button = 1, const QString &caption = QString());
    ScriptedDialogs &expectMessage(const QString &text, const QString &buttonText,
                                   const QString &caption = QString());
    // A message whose text contains part.
    ScriptedDialogs &expectMessageContaining(const QString &part, int button = 1,
                                             const QString &caption = QString());
    ScriptedDialogs &expectOpenFile(const QString &answer, const QString &caption = QString());
    ScriptedDialogs &expectSaveFile(const QString &answer, const QString &caption = QString());
    ScriptedDialogs &expectDirectory(const QString &answer, const QString &caption = QString());
    ScriptedDialogs &expectPrinter(const QString &answer, const QString &caption = QString());

    const std::vector<Shown> &shown() const { return m_shown; }
    // The texts of the message boxes shown, in order.
    QStringList messageTexts() const;
    int pending() const { return int(m_script.size()); }
    // Unexpected boxes and the script steps never reached. Empty when the
    // run went exactly as scripted.
    QStringList failures() const;
    // Forgets script, record and failures.
    void reset();

    int message(const QString &text, const QString &caption, Icon icon, const QString &buttons,
                int defaultButton) override;
    QString openFile(const QString &caption, const QString &directory, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &proposedPath, const QString &filter) override;
    QString chooseDirectory(const QString &caption, const QString &directory) override;
    QString choosePrinter(const QString &current, const QString &caption) override;

private:
    QString dialog(Kind kind, const QString &caption, const QString &detail, const QString &filter);
    bool matches(const Step &step, Kind kind, const QString &text, const QString &caption) const;

    std::deque<Step> m_script;
    std::vector<Shown> m_shown;
    QStringList m_failures;
};

namespace TestSupport {
// Answers every box with its first button and records its caption; every
// file, folder and printer dialog is cancelled. For worker processes, which
// have no script.
class CountingDialogs : public Dialogs {
public:
    int message(const QString &, const QString &caption, Icon, const QString &, int) override
    {
        captions << caption;
        return 1;
    }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    QString chooseDirectory(const QString &, const QString &) override { return {}; }
    QString choosePrinter(const QString &, const QString &) override { return {}; }
    QStringList captions;
};

// Writes every box to standard output as "message: <caption>: <text>" (its
// line breaks as spaces) and answers it with its first button, or with its
// last (a question's "Nei") when made so; dialogs are cancelled. For worker
// processes whose output the test reads.
class PrintingDialogs : public CountingDialogs {
public:
    enum Answer { FirstButton, LastButton };
    explicit PrintingDialogs(Answer answer = FirstButton) : m_answer(answer) {}
    int message(const QString &text, const QString &caption, Icon icon, const QString &buttons,
                int defaultButton) override;

private:
    Answer m_answer;
};
}
