#pragma once
#include <QString>
#include <QStringList>

// The one way the program shows a message box or a file, folder or printer
// dialog. Code calls Dialogs::instance(). This interface needs no widgets:
// the program installs the Qt implementation (QtDialogs, in the window
// layer) as the default at start, tests install a scripted one that answers
// from a script and records every box. A program without windows (the
// table-creation tool) gets the plain one, which writes each message to
// standard error and answers as if the box were closed without a choice.
class Dialogs {
public:
    enum Icon { None, Information, Exclamation, Question, Hand };

    virtual ~Dialogs() = default;

    // A message box. In text a "|" starts a new line. buttons is like
    // "&Ja|&Nei" or "OK" ("|" separates the buttons, "&" marks the
    // mnemonic; blank gives one "&OK"). defaultButton is 1-based (out of
    // range: the first). Returns the 1-based index of the button chosen, or
    // 0 when the box was closed without a choice.
    virtual int message(const QString &text, const QString &caption = QString(), Icon icon = None,
                        const QString &buttons = QStringLiteral("&OK"), int defaultButton = 1) = 0;

    // File dialogs. filter is either the classic pairs
    // "Sdv filer|*.sdv|Alle filer|*.*" (patterns of one entry separated by
    // ";") or Qt's own "Sdv filer (*.sdv);;Alle filer (*.*)". openFile lets
    // only an existing file be chosen; saveFile asks before an existing file
    // is overwritten. An empty result means cancelled.
    virtual QString openFile(const QString &caption, const QString &directory, const QString &filter) = 0;
    virtual QString saveFile(const QString &caption, const QString &proposedPath, const QString &filter) = 0;
    virtual QString chooseDirectory(const QString &caption, const QString &directory) = 0;
    // A printer by name, current proposed; empty means cancelled.
    virtual QString choosePrinter(const QString &current, const QString &caption = QString()) = 0;

    // The process-wide service: the one installed, else the default.
    // setInstance(nullptr) puts the default back.
    static Dialogs &instance();
    static void setInstance(Dialogs *dialogs);
    // The default: the plain one until a program sets another (the Qt one);
    // nullptr puts the plain one back.
    static void setDefault(Dialogs *dialogs);

    // Helpers both implementations share.
    static QStringList buttonLabels(const QString &buttons);   // "&Ja|&Nei" -> {"&Ja", "&Nei"}
    static QString plainLabel(const QString &label);            // "&Ja" -> "Ja", "&&" -> "&"
    static QString displayText(const QString &text);            // "|" -> line break
    static QString qtFilter(const QString &filter);
};

// Installs a Dialogs implementation for the lifetime of the scope and puts
// the one before it back.
class DialogsScope {
public:
    explicit DialogsScope(Dialogs &dialogs);
    ~DialogsScope();
    DialogsScope(const DialogsScope &) = delete;
    DialogsScope &operator=(const DialogsScope &) = delete;

private:
    Dialogs *m_previous;
};
