#pragma once
#include "platform/dialogs.h"

// Shows everything with Qt: application-modal boxes and dialogs.
class QtDialogs : public Dialogs {
public:
    // The program's one instance, and making it the default of
    // Dialogs::instance() (the program does so at start).
    static QtDialogs &shared();
    static void installAsDefault();

    int message(const QString &text, const QString &caption, Icon icon, const QString &buttons,
                int defaultButton) override;
    QString openFile(const QString &caption, const QString &directory, const QString &filter) override;
    QString saveFile(const QString &caption, const QString &proposedPath, const QString &filter) override;
    QString chooseDirectory(const QString &caption, const QString &directory) override;
    QString choosePrinter(const QString &current, const QString &caption) override;
};
