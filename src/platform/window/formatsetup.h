#pragma once
#include "listformats.h"
#include "windowcontroller.h"

#include <memory>

class BrowseManager;
namespace Ui {
class ListFormatSetup;
}

// The window "List Format Setup" of one list: its named formats, each a
// name and a choice of columns, with insert, change, delete, delete all and
// apply. A format needs at least one column ("At least one column must be
// selected !"); the store's messages have the caption "List Format Manager".
// A new or changed format takes the chosen columns in the order and widths
// the list shows them now. Apply makes the chosen format the list's current
// one and closes with response 1.
class ListFormatSetup : public WindowController {
    Q_OBJECT
public:
    explicit ListFormatSetup(BrowseManager &list);
    ~ListFormatSetup() override;

    QWidget *buildWindow() override;
    WindowLevel Init() override;
    WindowLevel TakeNewSelection(const WindowEvent &event) override;
    QString procedureName() const override { return QStringLiteral("ListFormatSetup"); }

    static QString noColumnText() { return QStringLiteral("At least one column must be selected !"); }
    static QString noNameText() { return QStringLiteral("A format must have a name !"); }
    static QString deleteAllText() { return QStringLiteral("Delete all formats of this list ?"); }

    // The formats as listed now.
    const QVector<ListFormatStore::Format> &formats() const { return m_formats; }

private:
    void reload(int selectNumber);
    void showFormat(int row);
    bool takeFields(ListFormatStore::Format &format);
    int chosenRow() const;
    WindowLevel insertFormat();
    WindowLevel changeFormat();
    void deleteFormat();
    void deleteAll();
    WindowLevel apply();

    BrowseManager *m_list;
    QVector<ListFormatStore::Format> m_formats;
    std::unique_ptr<Ui::ListFormatSetup> m_ui;
};
