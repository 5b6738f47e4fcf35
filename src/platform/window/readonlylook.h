#pragma once
#include <QObject>

class QWidget;

// An entry that takes no typing looks so: a read-only line edit, text
// edit or spin box is drawn on the window's background instead of the white
// of an entry, and gets the white back when it takes typing again. The
// window's entries are followed from the moment the window is built, so a
// read-only flag set by the layout or later by the program both show.
// Tab passes over a read-only entry (it takes the focus by a click only)
// and stops on it again once it takes typing.
class ReadOnlyLook : public QObject {
    Q_OBJECT
public:
    // Follows every entry under root (once per entry).
    static void follow(QWidget *root);
    // Whether the entry is drawn as read-only now.
    static bool looksReadOnly(const QWidget *entry);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ReadOnlyLook(QObject *parent)
        : QObject(parent)
    {
    }
    static void apply(QWidget *entry);
};
