#include "qtdialogs.h"
#include "platform/printqueue.h"
#include "windowcontroller.h"
#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

QtDialogs &QtDialogs::shared()
{
    static QtDialogs dialogs;
    return dialogs;
}

void QtDialogs::installAsDefault() { Dialogs::setDefault(&shared()); }

int QtDialogs::message(const QString &text, const QString &caption, Icon icon, const QString &buttons,
                       int defaultButton)
{
    // While the program ends on a request from outside nothing is asked:
    // the box answers as closed, and its text goes to the log.
    if (WindowController::endingProgram()) {
        qWarning("%s: %s", qPrintable(caption.isEmpty() ? QStringLiteral("Pollendravikt") : caption),
                 qPrintable(QString(text).replace(u'|', u' ')));
        return 0;
    }
    QMessageBox box(QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    // A message without a caption of its own carries the program's name,
    // not the executable's.
    box.setWindowTitle(caption.isEmpty() ? QStringLiteral("Pollendravikt") : caption);
    // Plain text: table names and error texts from the database are shown
    // as they are, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(displayText(text));
    switch (icon) {
    case None: box.setIcon(QMessageBox::NoIcon); break;
    case Information: box.setIcon(QMessageBox::Information); break;
    case Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Question: box.setIcon(QMessageBox::Question); break;
    case Hand: box.setIcon(QMessageBox::Critical); break;
    }

    const QStringList labels = buttonLabels(buttons);
    QList<QPushButton *> pushButtons;
    QPushButton *cancel = nullptr;
    QPushButton *no = nullptr;
    for (const QString &label : labels) {
        // One role for all keeps the buttons in the order given.
        QPushButton *b = box.addButton(label, QMessageBox::ActionRole);
        pushButtons.append(b);
        const QString plain = plainLabel(label);
        const auto is = [&plain](const char *name) { return plain.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
        if (is("Cancel") || is("Avbryt"))
            cancel = b;
        else if (is("Nei") || is("No"))
            no = b;
    }
    // Escape and the close button: a single button, else Cancel where the
    // box has one, else No; otherwise the box needs a choice.
    QPushButton *escape = pushButtons.size() == 1 ? pushButtons.first() : cancel ? cancel : no;
    if (escape)
        box.setEscapeButton(escape);
    const int def = defaultButton >= 1 && defaultButton <= pushButtons.size() ? defaultButton : 1;
    box.setDefaultButton(pushButtons.at(def - 1));

    box.exec();
    const qsizetype chosen = pushButtons.indexOf(qobject_cast<QPushButton *>(box.clickedButton()));
    return chosen < 0 ? 0 : int(chosen) + 1;
}

QString QtDialogs::openFile(const QString &caption, const QString &directory, const QString &filter)
{
    if (WindowController::endingProgram())
        return QString();
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, directory, qtFilter(filter));
}

QString QtDialogs::saveFile(const QString &caption, const QString &proposedPath, const QString &filter)
{
    if (WindowController::endingProgram())
        return QString();
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, proposedPath, qtFilter(filter));
}

QString QtDialogs::chooseDirectory(const QString &caption, const QString &directory)
{
    if (WindowController::endingProgram())
        return QString();
    return QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, directory);
}

QString QtDialogs::choosePrinter(const QString &current, const QString &caption)
{
    if (WindowController::endingProgram())
        return QString();
    const QString title = caption.isEmpty() ? QStringLiteral("Velg skriver") : caption;
    const PrintQueue::Printers known = PrintQueue::printers();
    const QStringList &printers = known.names;
    if (!known.answered) {
        message(QStringLiteral("Skriversystemet svarte ikke."), title, Exclamation, QStringLiteral("&OK"), 1);
        return QString();
    }
    if (printers.isEmpty()) {
        message(QStringLiteral("Ingen skrivere er installert."), title, Exclamation, QStringLiteral("&OK"), 1);
        return QString();
    }
    qsizetype at = printers.indexOf(current.trimmed());
    if (at < 0)
        at = std::max<qsizetype>(0, printers.indexOf(known.defaultName));
    bool ok = false;
    const QString chosen = QInputDialog::getItem(QApplication::activeWindow(), title, QStringLiteral("Skriver:"),
                                                 printers, int(at), false, &ok);
    return ok ? chosen : QString();
}

