#pragma once
#include "browsemodel.h"
#include "listformats.h"
#include "windowcontroller.h"
#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTableView>
#include <functional>
#include <vector>

class QMenu;
class RelationManager;

// A list in a window: a QTableView over a BrowseModel that fetches the rows
// in view page by page from the list's table, in the key order of the
// chosen sort (one per tab of the window's sheet), within the range and
// through the filter.
//
// Behaviour of every list of the program:
// - the popup menu (right mouse button, or the menu key): "&Insert",
//   "&Change", "&Delete", "&View", "&Print" for the buttons the list has,
//   then "List &Formats" and "Format &Setup..."; a choice presses the button;
// - keys: Insert, Delete and Ctrl+Enter press the insert, delete and change
//   buttons, and do nothing when the button is missing, hidden or disabled;
//   Return, as a double click, carries out the default action (choose in
//   select mode, otherwise change, or view where there is no usable change
//   button);
// - insert, change, delete and view run the update form through the
//   window's RunCalledProcedure with requests 1, 2, 3 and 6 on the row under
//   the cursor (insert on a cleared row primed with the range), then refresh
//   the list positioned on the row the form worked on;
// - select mode (the window called with request 4): the select button (shown
//   only then, enabled only while the list has rows) or a double click
//   leaves the row in the record buffer and closes the window with
//   response 1;
// - edit in place, for lists that edit rows in their own columns: insert and
//   change open editors on the row; Tab moves to the next column and past
//   the last writes the row, Enter writes it, Up and Down write it and go
//   on in the same column of the row above or below, Escape drops the edit;
//   moving to another row writes the row left;
// - locators: a step locator moves, for each character typed, to the first
//   row whose locator field sorts at or after it; an entry locator does the
//   same with the text of its entry when accepted;
// - the filter entry acts only when its set button is pressed; Return in
//   the entry presses it, Escape puts back the filter in force (a second
//   Escape leaves the entry for the list) and never closes the window.
class BrowseManager : public QTableView, public WindowClient {
    Q_OBJECT
public:
    enum class Locator { None, Step, Entry };

    BrowseManager(WindowController &window, RelationManager &primary, QWidget *parent = nullptr);
    // A list placed by a Designer form: it serves its window once attached,
    // before any other set-up.
    explicit BrowseManager(QWidget *parent = nullptr);
    void attach(WindowController &window, RelationManager &primary);
    ~BrowseManager() override;

    BrowseModel &browseModel() { return *m_model; }
    RelationManager &primary() { return *m_primary; }
    WindowController &windowController() { return *m_window; }

    // --- set-up --------------------------------------------------------------------
    int addColumn(const BrowseColumn &column);
    // A heading over count columns from firstColumn ("Kontonummer" over the
    // account parts); the title over a column, blank when it has none.
    void addColumnGroup(const QString &title, int firstColumn, int count);
    // The height of every row: the lines of the tallest column (a stacked
    // column, BrowseColumn::stacked, shows several fields one above the other).
    int rowLinesHeight() const;
    QString columnGroup(int column) const;
    // A sort order (tab): the key and its range. Answers its number.
    int addSortOrder(int key, std::vector<RangeLimit> range = {});
    // A new range for an order; the list refreshes at the window's next reset.
    void setRange(int order, std::vector<RangeLimit> range);
    // Tab n of the sheet shows sort order n.
    void setSheet(QTabWidget *sheet);
    void setOrder(int order);
    int order() const { return m_order; }
    void setLocator(int order, Locator kind, int field, QLineEdit *entry = nullptr);
    void setFilter(std::function<bool(const Record &)> filter);
    // The filter rule of the program's lists: a row passes when the text,
    // upper-cased and without trailing spaces, occurs in the row's text
    // fields taken as one upper-cased text (a blank text passes every row).
    static std::function<bool(const Record &)> textFilter(const QString &text, const QVector<int> &fields);
    // A filter entry with its set and clear buttons over a process-wide text:
    // the entry shows the text; "set" takes the entry into the text and
    // refreshes the list from the start (focus on the list); "clear" blanks
    // both and refreshes (focus on the entry). Typing alone does nothing.
    void setFilterControls(QLineEdit *entry, QAbstractButton *setButton, QAbstractButton *clearButton,
                           QString *text, const QVector<int> &textFields);
    void setRowStyle(BrowseModel::RowStyle style);

    void setInsertButton(QAbstractButton *b) { m_insert = b; }
    void setChangeButton(QAbstractButton *b) { m_change = b; }
    void setDeleteButton(QAbstractButton *b) { m_delete = b; }
    void setViewButton(QAbstractButton *b) { m_view = b; }
    void setSelectButton(QAbstractButton *b) { m_select = b; }
    void setPrintButton(QAbstractButton *b) { m_print = b; }
    QAbstractButton *insertButton() const { return m_insert; }
    QAbstractButton *changeButton() const { return m_change; }
    QAbstractButton *deleteButton() const { return m_delete; }
    QAbstractButton *viewButton() const { return m_view; }
    QAbstractButton *selectButton() const { return m_select; }
    QAbstractButton *printButton() const { return m_print; }
    // The update form's procedure number for RunCalledProcedure.
    void setUpdateProcedure(int number) { m_updateProcedure = number; }
    // More priming of the record for an insert, after the range values.
    void setPrimeInsert(std::function<void(Record &)> prime) { m_primeInsert = std::move(prime); }
    // Whether the popup menu offers the update buttons (lists that edit in
    // place offer only the format entries).
    void setPopupUpdateItems(bool on) { m_popupUpdateItems = on; }
    void setEditInPlace(bool on);
    bool editInPlace() const { return m_eip; }
    // Delete in place: with a "Confirm Delete" question (the default) or at once.
    void setDeleteAsks(bool ask) { m_deleteAsks = ask; }
    // Called after a row edited in place was stored (request 1 or 2).
    void setAfterWrite(std::function<void(int request)> after) { m_afterWrite = std::move(after); }
    // Asked before a new or changed row edited in place is stored: false
    // keeps the row in editing, unstored (the check has told the user why).
    void setBeforeWrite(std::function<bool(const Record &row)> check) { m_beforeWrite = std::move(check); }
    void setPageRows(int rows) { m_model->setPageRows(rows); }

    // --- list formats ------------------------------------------------------------------
    void registerFormats(const QString &procedure, const QString &iniFileName, int user = 0, int listNumber = 1);
    bool formatsRegistered() const { return !m_formatId.procedure.isEmpty(); }
    const ListFormatStore::ListId &formatId() const { return m_formatId; }
    // The layout shown now, and the default one (every column as declared).
    QVector<LayoutColumn> currentLayout() const;
    QVector<LayoutColumn> defaultLayout() const;
    void applyLayout(const QVector<LayoutColumn> &layout);
    // Applies a format and makes it the list's current one (0: the default).
    void applyFormat(const ListFormatStore::Format &format);
    int currentFormatNumber() const { return m_formatNumber; }
    // Opens "List Format Setup" for this list.
    void formatSetup();

    // --- actions -------------------------------------------------------------------------
    void resetFromStart();
    void resetToEnd();
    // Refreshes positioned on the row in the primary's record buffer: where
    // the highlighted row stood on screen when it is that row, else centred.
    void resetToBuffer();
    // Refreshes positioned on the row under the cursor, which stays where it
    // stood on screen (centred when it was out of view).
    void refresh();
    // Where the highlighted row stands on screen: rows from the top of the
    // view; -1 when there is none or it is out of view.
    int screenOffset() const;
    // Scrolls so the highlighted row stands that many rows from the top of
    // the view (centred for -1), with rows fetched around it.
    void placeCurrent(int offset);
    // Locates the first row whose locator field sorts at or after text.
    bool locate(const QString &text);
    bool hasRows() const;
    // Scrolls the row into view without moving the list sideways.
    void scrollToRow(const QModelIndex &index);
    int currentRow() const;
    // The row under the cursor into the primary's record buffer; false (and
    // a refresh) when it is gone.
    bool loadCurrent();
    // Insert, change, delete or view through the update form (or in place).
    int askRecord(int request);
    // Select mode: the row under the cursor is chosen.
    void selectCurrent();
    // A key or menu choice pressing a button: only a present, shown and
    // enabled button is pressed (an Accepted event for the window).
    bool pressButton(QAbstractButton *button);
    bool selecting() const;
    // The popup menu as it would be shown now (the caller owns it).
    QMenu *buildPopupMenu();

    // Edit in place.
    bool editing() const { return m_eipRow >= 0; }
    bool writeEditedRow();
    void cancelEdit();

    // --- WindowClient -------------------------------------------------------------------
    WindowLevel takeWindowEvent(const WindowEvent &event) override;
    bool needsReset() const override { return m_needsReset; }
    void resetFromWindow(bool force) override;
    void windowOpened() override;
    void windowClosing() override;

    // The view's fill: fetches pages so there is a screen of rows on each side
    // of the rows in view (the model drops pages far away).
    void keepFilled();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class BrowseDelegate;
    struct SortOrder {
        int key = 0;
        std::vector<RangeLimit> range;
        Locator locator = Locator::None;
        int locatorField = -1;
        QPointer<QLineEdit> locatorEntry;
    };
    void updateRowHeight();
    void applyOrder();
    void positionOn(int row);
    void afterLoad();
    void defaultAction();
    int eipFirstColumn() const;
    int eipNextColumn(int column) const;
    void eipEdit(int row, int column);
    void eipKey(int key, int column);
    void rememberLoadedLayout();
    bool prepareTable();

    WindowController *m_window = nullptr;
    RelationManager *m_primary = nullptr;
    BrowseModel *m_model = nullptr;
    std::vector<SortOrder> m_orders;
    int m_order = 0;
    QPointer<QTabWidget> m_sheet;
    QPointer<QAbstractButton> m_insert, m_change, m_delete, m_view, m_select, m_print;
    QPointer<QLineEdit> m_filterEntry;
    QPointer<QAbstractButton> m_filterSet, m_filterClear;
    QString *m_filterText = nullptr;
    QVector<int> m_filterFields;
    int m_updateProcedure = 0;
    std::function<void(Record &)> m_primeInsert;
    std::function<void(int)> m_afterWrite;
    std::function<bool(const Record &)> m_beforeWrite;
    bool m_popupUpdateItems = true;
    bool m_eip = false;
    bool m_deleteAsks = true;
    int m_eipRow = -1;
    QPointer<QWidget> m_editor;
    int m_eipRequest = 0;
    bool m_needsReset = false;
    bool m_loaded = false;
    bool m_filling = false;
    bool m_writing = false;
    ListFormatStore::ListId m_formatId;
    int m_formatNumber = 0;
    QString m_loadedLayout;
    int m_keptLeft = -1;   // the sideways scroll before a reload
};
