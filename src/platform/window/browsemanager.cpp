#include "browsemanager.h"
#include "../errormanager.h"
#include "../table/relationmanager.h"
#include "../threadcontext.h"
#include "formatsetup.h"
#include <QAbstractButton>
#include <QActionGroup>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <limits>
#include <QTabWidget>

// The editors of a list that edits in place: the column's own editor (a
// drop list) or a line edit, and the keys that move between cells and rows.
class BrowseDelegate : public QStyledItemDelegate {
public:
    explicit BrowseDelegate(BrowseManager *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const BrowseColumn &c = m_list->browseModel().column(index.column());
        QWidget *editor = c.editor ? c.editor(parent) : QStyledItemDelegate::createEditor(parent, option, index);
        if (editor)
            editor->setObjectName(QStringLiteral("cellEditor"));
        m_list->m_editor = editor;
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            const QString value = index.data(Qt::EditRole).toString();
            int i = combo->findData(value);
            if (i < 0)
                i = combo->findText(value, Qt::MatchFixedString);
            if (i >= 0)
                combo->setCurrentIndex(i);
            else if (combo->isEditable())
                combo->setEditText(value);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }

    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor)) {
            const QVariant data = combo->currentData();
            model->setData(index, data.isValid() ? data.toString() : combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        auto *editor = qobject_cast<QWidget *>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            const int column = m_list->currentIndex().column();
            // A drop list keeps its arrows: Up and Down change its choice,
            // Alt+Down opens it.
            if ((key == Qt::Key_Up || key == Qt::Key_Down) && qobject_cast<QComboBox *>(editor))
                return QStyledItemDelegate::eventFilter(object, event);
            switch (key) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Up:
            case Qt::Key_Down:
                emit commitData(editor);
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                // closed here: the row's write must not close it again
                if (m_list->m_editor == editor)
                    m_list->m_editor = nullptr;
                m_list->eipKey(key, column);
                return true;
            case Qt::Key_Escape:
                emit closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
                m_list->windowController().guarded([this] { m_list->cancelEdit(); });
                return true;
            default:
                break;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    BrowseManager *m_list;
};

// The list's column headings, with a heading over a group of columns
// ("Kontonummer" over the four account parts): the group's title in a band
// across the top of its columns, each column's own title below it.
class GroupedHeader : public QHeaderView {
public:
    struct Group {
        QString title;
        int first = 0;
        int count = 0;
    };

    explicit GroupedHeader(QWidget *parent)
        : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true);
    }

    void addGroup(const Group &group)
    {
        m_groups.push_back(group);
        updateGeometry();
        viewport()->update();
    }

    QString groupTitle(int logical) const
    {
        const Group *g = groupOf(logical);
        return g ? g->title : QString();
    }

    QSize sizeHint() const override
    {
        QSize size = QHeaderView::sizeHint();
        if (!m_groups.empty())
            size.setHeight(qMax(size.height(), bandHeight() + fontMetrics().height() + 8));
        return size;
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logical) const override
    {
        const Group *g = groupOf(logical);
        if (!g) {
            QHeaderView::paintSection(painter, rect, logical);
            return;
        }
        const int band = qMin(bandHeight(), rect.height() / 2);
        painter->save();
        QHeaderView::paintSection(painter, QRect(rect.left(), rect.top() + band, rect.width(), rect.height() - band),
                                  logical);
        painter->restore();
        // The band spans every shown column of the group; each column paints
        // its own part of it, so it reads as one heading.
        int left = std::numeric_limits<int>::max();
        int right = std::numeric_limits<int>::min();
        for (int i = g->first; i < g->first + g->count && i < count(); ++i) {
            if (isSectionHidden(i))
                continue;
            const int x = sectionViewportPosition(i);
            left = qMin(left, x);
            right = qMax(right, x + sectionSize(i));
        }
        if (left >= right)
            return;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = QRect(left, rect.top(), right - left, band);
        opt.section = logical;
        opt.text = g->title;
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::OnlyOneSection;
        painter->save();
        painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), band));
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        painter->restore();
    }

private:
    int bandHeight() const { return fontMetrics().height() + 6; }
    const Group *groupOf(int logical) const
    {
        for (const Group &g : m_groups)
            if (logical >= g.first && logical < g.first + g.count)
                return &g;
        return nullptr;
    }

    std::vector<Group> m_groups;
};

BrowseManager::BrowseManager(WindowController &window, RelationManager &primary, QWidget *parent)
    : BrowseManager(parent)
{
    attach(window, primary);
}

BrowseManager::BrowseManager(QWidget *parent)
    : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setTabKeyNavigation(false);
    setHorizontalHeader(new GroupedHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    updateRowHeight();
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setStretchLastSection(true);
    setItemDelegate(new BrowseDelegate(this));
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (m_model)
            keepFilled();
    });
}

void BrowseManager::attach(WindowController &window, RelationManager &primary)
{
    m_window = &window;
    m_primary = &primary;
    m_model = new BrowseModel(primary.table().def(), this);
    setModel(m_model);
    // A reload resets the view, and with it the sideways scroll: kept for
    // the positioning that follows.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { m_keptLeft = horizontalScrollBar()->value(); });
    window.addClient(this);
}

BrowseManager::~BrowseManager()
{
    // The filter entry outlives the list when the window destroys the list
    // first: its events must no longer come here.
    if (m_filterEntry)
        m_filterEntry->removeEventFilter(this);
    if (m_window)
        m_window->removeClient(this);
}

// --- set-up ------------------------------------------------------------------------

int BrowseManager::addColumn(const BrowseColumn &column)
{
    const int i = m_model->addColumn(column);
    updateRowHeight();
    const QVector<LayoutColumn> defaults = defaultLayout();
    for (const LayoutColumn &c : defaults)
        horizontalHeader()->resizeSection(c.column, c.width);
    return i;
}

// Every row is as high as the lines of the list's tallest column (a stacked
// column shows several), in the list's own font.
int BrowseManager::rowLinesHeight() const
{
    const QFontMetrics fm = fontMetrics();
    const int lines = m_model ? m_model->lineCount() : 1;
    return fm.height() + (lines - 1) * fm.lineSpacing() + 6;
}

void BrowseManager::updateRowHeight() { verticalHeader()->setDefaultSectionSize(rowLinesHeight()); }

void BrowseManager::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
}

void BrowseManager::addColumnGroup(const QString &title, int firstColumn, int count)
{
    static_cast<GroupedHeader *>(horizontalHeader())->addGroup({title, firstColumn, count});
}

QString BrowseManager::columnGroup(int column) const
{
    return static_cast<const GroupedHeader *>(horizontalHeader())->groupTitle(column);
}

int BrowseManager::addSortOrder(int key, std::vector<RangeLimit> range)
{
    SortOrder o;
    o.key = key;
    o.range = std::move(range);
    m_orders.push_back(std::move(o));
    if (m_orders.size() == 1)
        applyOrder();
    return int(m_orders.size()) - 1;
}

void BrowseManager::setRange(int order, std::vector<RangeLimit> range)
{
    if (order < 0 || order >= int(m_orders.size()))
        return;
    m_orders[size_t(order)].range = std::move(range);
    if (order == m_order) {
        applyOrder();
        m_needsReset = true;
        m_loaded = false;   // a new range starts from its beginning
    }
}

void BrowseManager::setSheet(QTabWidget *sheet) { m_sheet = sheet; }

void BrowseManager::applyOrder()
{
    if (m_orders.empty())
        return;
    const SortOrder &o = m_orders[size_t(m_order)];
    m_model->setOrder(o.key, o.range);
}

void BrowseManager::setOrder(int order)
{
    if (order < 0 || order >= int(m_orders.size()) || order == m_order)
        return;
    if (editing() && !writeEditedRow())
        return;
    const int row = currentRow();
    const bool had = row >= 0 && m_model->row(row).id;
    Record probe = had ? m_model->row(row).rec : Record();
    const qint64 id = had ? m_model->row(row).id : 0;
    m_order = order;
    applyOrder();
    if (m_sheet && m_sheet->currentIndex() != order) {
        const QSignalBlocker block(m_sheet);
        m_sheet->setCurrentIndex(order);
    }
    if (!m_loaded)
        return;
    if (!prepareTable())
        return;
    if (had)
        positionOn(m_model->loadAround(probe, id));
    else
        resetFromStart();
}

void BrowseManager::setLocator(int order, Locator kind, int field, QLineEdit *entry)
{
    if (order < 0 || order >= int(m_orders.size()))
        return;
    SortOrder &o = m_orders[size_t(order)];
    o.locator = kind;
    o.locatorField = field;
    o.locatorEntry = entry;
}

void BrowseManager::setFilter(std::function<bool(const Record &)> filter)
{
    m_model->setFilter(std::move(filter));
    m_needsReset = true;
}

std::function<bool(const Record &)> BrowseManager::textFilter(const QString &text, const QVector<int> &fields)
{
    QString needle = text;
    while (!needle.isEmpty() && needle.back().isSpace())
        needle.chop(1);
    needle = needle.toUpper();
    if (needle.isEmpty())
        return {};
    return [needle, fields](const Record &r) {
        // The row's texts as one text; a line break between fields keeps a
        // match from running from one field into the next.
        QString hay;
        for (int f : fields) {
            if (!hay.isEmpty())
                hay += QLatin1Char('\n');
            hay += r.def().fields[f].isText() ? r.text(f) : FieldText::display(r, f, FieldFormat::Auto);
        }
        return hay.toUpper().contains(needle);
    };
}

void BrowseManager::setFilterControls(QLineEdit *entry, QAbstractButton *setButton, QAbstractButton *clearButton,
                                      QString *text, const QVector<int> &textFields)
{
    if (m_filterEntry)
        m_filterEntry->removeEventFilter(this);
    m_filterEntry = entry;
    if (entry)
        entry->installEventFilter(this);
    m_filterSet = setButton;
    m_filterClear = clearButton;
    m_filterText = text;
    m_filterFields = textFields;
    m_model->setFilter(text ? textFilter(*text, textFields) : std::function<bool(const Record &)>());
}

void BrowseManager::setRowStyle(BrowseModel::RowStyle style) { m_model->setRowStyle(std::move(style)); }

void BrowseManager::setEditInPlace(bool on)
{
    m_eip = on;
    m_model->setEditable(on);
}

bool BrowseManager::selecting() const { return m_window->request() == ThreadContext::SelectRecord; }

// --- loading -----------------------------------------------------------------------------

bool BrowseManager::prepareTable()
{
    if (m_primary->file().useFile() != Level::Benign)
        return false;
    m_model->setTableName(m_primary->table().nameInUse());
    if (m_orders.empty())
        addSortOrder(0);
    applyOrder();
    return true;
}

void BrowseManager::positionOn(int row)
{
    if (row < 0 || m_model->rows() == 0) {
        setCurrentIndex(QModelIndex());
    } else {
        row = qMin(row, m_model->rows() - 1);
        int column = currentIndex().isValid() ? currentIndex().column() : 0;
        if (column < 0 || column >= m_model->columnCount())
            column = 0;
        const QModelIndex ix = m_model->index(row, column);
        setCurrentIndex(ix);
        scrollToRow(ix);
    }
    afterLoad();
    keepFilled();
}

void BrowseManager::afterLoad()
{
    m_loaded = true;
    if (m_select && selecting())
        m_select->setEnabled(hasRows());
}

void BrowseManager::resetFromStart()
{
    if (!prepareTable())
        return;
    m_model->loadFirst();
    positionOn(0);
}

void BrowseManager::resetToEnd()
{
    if (!prepareTable())
        return;
    m_model->loadLast();
    positionOn(m_model->rows() - 1);
}

void BrowseManager::resetToBuffer()
{
    if (!prepareTable())
        return;
    const int before = currentRow();
    const qint64 beforeId = before >= 0 ? m_model->row(before).id : 0;
    const int offset = screenOffset();
    const qint64 id = m_primary->table().rowId();
    positionOn(m_model->loadAround(m_primary->rec(), id));
    // the same posting stays where it stood; one that moved is centred
    placeCurrent(id && id == beforeId ? offset : -1);
}

void BrowseManager::refresh()
{
    const int row = currentRow();
    if (row >= 0 && m_model->row(row).id) {
        if (!prepareTable())
            return;
        const int offset = screenOffset();
        const Record probe = m_model->row(row).rec;
        const qint64 id = m_model->row(row).id;
        positionOn(m_model->loadAround(probe, id));
        const int now = currentRow();
        placeCurrent(now >= 0 && m_model->row(now).id == id ? offset : -1);
        return;
    }
    if (!m_loaded && selecting())
        resetToBuffer();
    else
        resetFromStart();
}

int BrowseManager::screenOffset() const
{
    const int row = currentRow();
    const int top = rowAt(0);
    if (row < 0 || top < 0 || !isVisible())
        return -1;
    const QRect shown = visualRect(currentIndex());
    if (shown.top() < 0 || shown.bottom() > viewport()->height())
        return -1;
    return row - top;
}

void BrowseManager::placeCurrent(int offset)
{
    const int row = currentRow();
    if (row < 0)
        return;
    const int left = horizontalScrollBar()->value();   // only up or down
    // the rows as loaded now, not as laid out before the reload
    executeDelayedItemsLayout();
    updateGeometries();
    if (offset >= 0)
        verticalScrollBar()->setValue(qMax(0, row - offset));
    else
        scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    keepFilled();
    // fetching around it may have moved the rows; it stays in view
    executeDelayedItemsLayout();
    updateGeometries();
    if (screenOffset() < 0 && isVisible())
        scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
    horizontalScrollBar()->setValue(left);
}

bool BrowseManager::locate(const QString &text)
{
    if (m_orders.empty())
        return false;
    const SortOrder &o = m_orders[size_t(m_order)];
    if (o.locatorField < 0 || !prepareTable())
        return false;
    Record probe(&m_model->def());
    probe.clear(Mark::Low);
    for (const RangeLimit &limit : o.range) {
        probe.setMark(limit.field, Mark::None);
        probe.setValue(limit.field, limit.low);
    }
    probe.setMark(o.locatorField, Mark::None);
    if (!FieldText::parse(probe, o.locatorField, FieldFormat::Auto, text))
        return false;
    const int row = m_model->loadAround(probe, 0);
    positionOn(row);
    return row >= 0;
}

bool BrowseManager::hasRows() const { return m_model->rows() > 0; }

void BrowseManager::scrollToRow(const QModelIndex &index)
{
    // Only up or down: the columns the user scrolled to stay in view.
    const int left = m_keptLeft >= 0 ? m_keptLeft : horizontalScrollBar()->value();
    m_keptLeft = -1;
    executeDelayedItemsLayout();
    scrollTo(index, QAbstractItemView::EnsureVisible);
    horizontalScrollBar()->setValue(left);
}

int BrowseManager::currentRow() const
{
    const QModelIndex ix = currentIndex();
    return ix.isValid() && ix.row() < m_model->rows() ? ix.row() : -1;
}

void BrowseManager::keepFilled()
{
    if (m_filling || !m_loaded || editing() || m_model->rows() == 0)
        return;
    m_filling = true;
    m_window->guarded([this] {
        QScrollBar *bar = verticalScrollBar();
        const int rowHeight = qMax(1, verticalHeader()->defaultSectionSize());
        const int visible = qMax(1, viewport()->height() / rowHeight + 1);
        const int batch = qMax(m_model->pageRows(), visible);
        if (!m_model->atEnd() && bar->value() + 2 * visible >= m_model->rows()) {
            const int top = bar->value();
            int dropped = 0;
            m_model->fetchAfter(batch, &dropped);
            if (dropped) {
                executeDelayedItemsLayout();
                updateGeometries();
                bar->setValue(qMax(0, top - dropped));
            }
        }
        if (!m_model->atStart() && bar->value() < visible) {
            const int top = bar->value();
            int dropped = 0;
            const int added = m_model->fetchBefore(batch, &dropped);
            if (added) {
                executeDelayedItemsLayout();
                updateGeometries();
                bar->setValue(top + added);
            }
        }
    });
    m_filling = false;
}

QModelIndex BrowseManager::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    switch (action) {
    case MoveHome:
        m_window->guarded([this] { resetFromStart(); });
        return m_model->rows() ? m_model->index(0, column) : QModelIndex();
    case MoveEnd:
        m_window->guarded([this] { resetToEnd(); });
        return m_model->rows() ? m_model->index(m_model->rows() - 1, column) : QModelIndex();
    case MoveDown:
    case MoveNext:
    case MovePageDown: {
        const int step = action == MovePageDown ? qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize())) : 1;
        if (!m_model->atEnd() && currentRow() + step >= m_model->rows() - 1)
            m_window->guarded([this, step] {
                int dropped = 0;
                m_model->fetchAfter(qMax(m_model->pageRows(), step), &dropped);
            });
        break;
    }
    case MoveUp:
    case MovePrevious:
    case MovePageUp: {
        const int step = action == MovePageUp ? qMax(1, viewport()->height() / qMax(1, verticalHeader()->defaultSectionSize())) : 1;
        if (!m_model->atStart() && currentRow() - step <= 0)
            m_window->guarded([this, step] {
                QScrollBar *bar = verticalScrollBar();
                const int top = bar->value();
                int dropped = 0;
                const int added = m_model->fetchBefore(qMax(m_model->pageRows(), step), &dropped);
                if (added) {
                    executeDelayedItemsLayout();
                    updateGeometries();
                    bar->setValue(top + added);
                }
            });
        break;
    }
    default:
        break;
    }
    return QTableView::moveCursor(action, modifiers);
}

void BrowseManager::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    keepFilled();
}

// --- actions ----------------------------------------------------------------------------

bool BrowseManager::loadCurrent()
{
    const int row = currentRow();
    if (row < 0 || !m_model->row(row).id)
        return false;
    if (m_primary->file().useFile() != Level::Benign)
        return false;
    m_primary->table().getById(m_model->row(row).id);
    if (ThreadContext::current().hasError()) {
        ErrorManager &em = ErrorManager::global();
        em.setFile(m_primary->file().name());
        em.setErrorFromContext();
        em.throwMessage(ErrorManager::RecordChangedOrDeleted);
        refresh();
        return false;
    }
    return true;
}

bool BrowseManager::pressButton(QAbstractButton *button)
{
    if (!button || button->isHidden() || !button->isEnabled())
        return false;
    m_window->post(WindowEvent::Accepted, button);
    return true;
}

int BrowseManager::askRecord(int request)
{
    if (m_eip) {
        switch (request) {
        case ThreadContext::InsertRecord: {
            if (editing() && !writeEditedRow())
                return ThreadContext::RequestCancelled;
            if (!prepareTable())
                return ThreadContext::RequestCancelled;
            Record &r = m_primary->rec();
            r.clear();
            m_model->primeRange(r);
            if (m_primeInsert)
                m_primeInsert(r);
            if (m_primary->file().primeRecord(true) != Level::Benign)
                return ThreadContext::RequestCancelled;
            const int at = hasRows() ? currentRow() + 1 : 0;
            m_model->insertNewRow(at, m_primary->rec());
            m_eipRequest = ThreadContext::InsertRecord;
            eipEdit(at, eipFirstColumn());
            return ThreadContext::RequestCompleted;
        }
        case ThreadContext::ChangeRecord:
            if (!hasRows() || (editing() && !writeEditedRow()))
                return ThreadContext::RequestCancelled;
            m_eipRequest = ThreadContext::ChangeRecord;
            eipEdit(currentRow(), currentIndex().column() >= 0 && m_model->column(currentIndex().column()).editable
                                      ? currentIndex().column()
                                      : eipFirstColumn());
            return ThreadContext::RequestCompleted;
        case ThreadContext::DeleteRecord: {
            if (editing())
                cancelEdit();
            if (!hasRows() || !loadCurrent())
                return ThreadContext::RequestCancelled;
            const int r = m_primary->deleteRecord(m_deleteAsks, false);
            resetToBuffer();
            return r == Level::Benign ? ThreadContext::RequestCompleted : ThreadContext::RequestCancelled;
        }
        default:
            return ThreadContext::RequestCancelled;
        }
    }

    const int row = currentRow();
    if (request != ThreadContext::InsertRecord && (row < 0 || !loadCurrent()))
        return ThreadContext::RequestCancelled;
    const bool had = row >= 0 && m_model->row(row).id;
    const Record before = had ? m_model->row(row).rec : Record();
    const qint64 beforeId = had ? m_model->row(row).id : 0;
    if (request == ThreadContext::InsertRecord) {
        Record &r = m_primary->rec();
        r.clear();
        m_model->primeRange(r);
        if (m_primeInsert)
            m_primeInsert(r);
    }
    const int response = m_window->RunCalledProcedure(m_updateProcedure, request);
    if (!prepareTable())
        return response;
    if (response == ThreadContext::RequestCompleted)
        positionOn(m_model->loadAround(m_primary->rec(), m_primary->table().rowId()));
    else if (had)
        positionOn(m_model->loadAround(before, beforeId));
    else
        resetFromStart();
    return response;
}

void BrowseManager::selectCurrent()
{
    if (!hasRows() || !loadCurrent())
        return;
    m_window->SetResponse(ThreadContext::RequestCompleted);
}

void BrowseManager::defaultAction()
{
    if (selecting()) {
        if (!m_select || !pressButton(m_select))
            if (!m_select)
                m_window->guarded([this] { selectCurrent(); });
        return;
    }
    if (!pressButton(m_change))
        pressButton(m_view);
}

// --- Qt input ------------------------------------------------------------------------------

void BrowseManager::keyPressEvent(QKeyEvent *event)
{
    if (editing()) {
        QTableView::keyPressEvent(event);
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (key == Qt::Key_Insert && mods == Qt::NoModifier) {
        pressButton(m_insert);
        event->accept();
        return;
    }
    if (key == Qt::Key_Delete && mods == Qt::NoModifier) {
        pressButton(m_delete);
        event->accept();
        return;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::ControlModifier) {
        pressButton(m_change);
        event->accept();
        return;
    }
    // Return on a row: what a double click on it does.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier && currentRow() >= 0) {
        defaultAction();
        event->accept();
        return;
    }
    if (!m_orders.empty()) {
        const SortOrder &o = m_orders[size_t(m_order)];
        const QString text = event->text();
        if (o.locator == Locator::Step && o.locatorField >= 0 && text.size() == 1 && text[0].isPrint()
            && !text[0].isSpace() && !(mods & (Qt::ControlModifier | Qt::AltModifier))) {
            m_window->guarded([this, text] { locate(text); });
            event->accept();
            return;
        }
    }
    QTableView::keyPressEvent(event);
}

// The filter entry's keys: Return sets the filter typed; Escape first puts
// back the filter in force, then leaves the entry for the list. Neither
// reaches the window (where Escape would close it).
//
// The event's type is looked at first: the entry also passes its events
// through here while it (or this list) is being destroyed, when neither may
// be used as what it was.
bool BrowseManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && m_filterEntry && watched == m_filterEntry.data()) {
        auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (mods == Qt::NoModifier && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            pressButton(m_filterSet);
            return true;
        }
        if (mods == Qt::NoModifier && key->key() == Qt::Key_Escape) {
            const QString inForce = m_filterText ? *m_filterText : QString();
            if (m_filterEntry->text() != inForce)
                m_filterEntry->setText(inForce);
            else
                setFocus(Qt::OtherFocusReason);
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

void BrowseManager::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (editing()) {
        QTableView::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex ix = indexAt(event->position().toPoint());
    if (!ix.isValid())
        return;
    setCurrentIndex(ix);
    defaultAction();
    event->accept();
}

void BrowseManager::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = buildPopupMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint at = event->globalPos();
    if (event->reason() == QContextMenuEvent::Keyboard && currentIndex().isValid())
        at = viewport()->mapToGlobal(visualRect(currentIndex()).center());
    menu->popup(at);
    event->accept();
}

QMenu *BrowseManager::buildPopupMenu()
{
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("browsePopup"));
    if (m_popupUpdateItems) {
        const std::pair<const char *, QPointer<QAbstractButton>> items[] = {
            {"&Insert", m_insert}, {"&Change", m_change}, {"&Delete", m_delete}, {"&View", m_view}, {"&Print", m_print},
        };
        bool any = false;
        for (const auto &[text, button] : items) {
            if (!button || button->isHidden())
                continue;
            QAction *a = menu->addAction(QString::fromLatin1(text));
            a->setObjectName(QStringLiteral("popup") + QString::fromLatin1(text).remove(QLatin1Char('&')));
            a->setEnabled(button->isEnabled());
            QAbstractButton *b = button;
            connect(a, &QAction::triggered, this, [this, b] { pressButton(b); });
            any = true;
        }
        if (any)
            menu->addSeparator();
    }
    QMenu *formats = menu->addMenu(QStringLiteral("List &Formats"));
    formats->setObjectName(QStringLiteral("popupListFormats"));
    auto *group = new QActionGroup(formats);
    QAction *def = formats->addAction(QStringLiteral("&Default Format"));
    def->setObjectName(QStringLiteral("formatDefault"));
    def->setCheckable(true);
    def->setChecked(m_formatNumber == 0);
    group->addAction(def);
    connect(def, &QAction::triggered, this,
            [this] { m_window->guarded([this] { applyFormat(ListFormatStore::Format{}); }); });
    if (formatsRegistered()) {
        m_window->guarded([&] {
            for (const ListFormatStore::Format &f : ListFormatStore::global().formats(m_formatId)) {
                QAction *a = formats->addAction(f.name);
                a->setCheckable(true);
                a->setChecked(f.number == m_formatNumber);
                group->addAction(a);
                connect(a, &QAction::triggered, this, [this, f] { m_window->guarded([this, f] { applyFormat(f); }); });
            }
        });
    }
    QAction *setup = menu->addAction(QStringLiteral("Format &Setup..."));
    setup->setObjectName(QStringLiteral("popupFormatSetup"));
    connect(setup, &QAction::triggered, this, [this] { m_window->guarded([this] { formatSetup(); }); });
    return menu;
}

// --- the window's events ---------------------------------------------------------------------

WindowLevel BrowseManager::takeWindowEvent(const WindowEvent &event)
{
    if (event.type == WindowEvent::Accepted && event.control) {
        QObject *c = event.control;
        if (m_insert && c == m_insert.data()) {
            askRecord(ThreadContext::InsertRecord);
        } else if (m_change && c == m_change.data()) {
            askRecord(ThreadContext::ChangeRecord);
        } else if (m_delete && c == m_delete.data()) {
            askRecord(ThreadContext::DeleteRecord);
        } else if (m_view && c == m_view.data()) {
            askRecord(ThreadContext::ViewRecord);
        } else if (m_select && c == m_select.data()) {
            selectCurrent();
        } else if (m_filterSet && c == m_filterSet.data()) {
            // The list is read again from the start: a row being edited in
            // place is stored first (one that cannot be stays in edit).
            if (editing() && !writeEditedRow())
                return WindowLevel::Benign;
            if (m_filterText)
                *m_filterText = m_filterEntry ? m_filterEntry->text() : QString();
            m_model->setFilter(m_filterText ? textFilter(*m_filterText, m_filterFields)
                                            : std::function<bool(const Record &)>());
            resetFromStart();
            setFocus(Qt::OtherFocusReason);
        } else if (m_filterClear && c == m_filterClear.data()) {
            if (editing() && !writeEditedRow())
                return WindowLevel::Benign;
            if (m_filterText)
                m_filterText->clear();
            if (m_filterEntry)
                m_filterEntry->clear();
            m_model->setFilter({});
            resetFromStart();
            if (m_filterEntry)
                m_filterEntry->setFocus(Qt::OtherFocusReason);
        } else if (!m_orders.empty()) {
            const SortOrder &o = m_orders[size_t(m_order)];
            if (o.locator == Locator::Entry && o.locatorEntry && c == o.locatorEntry.data())
                locate(o.locatorEntry->text());
        }
        return WindowLevel::Benign;
    }
    if (event.type == WindowEvent::NewSelection && m_sheet && event.control == m_sheet.data())
        setOrder(event.value);
    return WindowLevel::Benign;
}

void BrowseManager::resetFromWindow(bool force)
{
    if (editing() || (!force && !m_needsReset))
        return;
    m_needsReset = false;
    if (!m_loaded && selecting())
        resetToBuffer();
    else if (!m_loaded)
        resetFromStart();
    else
        refresh();
}

void BrowseManager::windowOpened()
{
    if (m_select)
        m_select->setVisible(selecting());
    if (m_filterEntry && m_filterText)
        m_filterEntry->setText(*m_filterText);
    if (formatsRegistered()) {
        if (const std::optional<ListFormatStore::Format> f = ListFormatStore::global().current(m_formatId)) {
            applyLayout(ListLayout::fromText(f->layout, m_model->columnCount()));
            m_formatNumber = f->number;
        }
    }
    rememberLoadedLayout();
}

void BrowseManager::windowClosing()
{
    // The window is going: a row that cannot be written is dropped (its
    // reserved number given back), never left with an editor to reopen.
    if (editing() && !writeEditedRow())
        cancelEdit();
    if (formatsRegistered()) {
        const QString now = ListLayout::toText(currentLayout());
        if (now != m_loadedLayout)
            ListFormatStore::global().setCurrent(m_formatId, ListFormatStore::Format{m_formatNumber, QString(), now});
    }
    m_model->closeReader();
}

// --- list formats ---------------------------------------------------------------------------------

void BrowseManager::registerFormats(const QString &procedure, const QString &iniFileName, int user, int listNumber)
{
    m_formatId = ListFormatStore::ListId{procedure, user, listNumber};
    ListFormatStore::global().setIniFileName(iniFileName);
}

QVector<LayoutColumn> BrowseManager::currentLayout() const
{
    QVector<LayoutColumn> out;
    const QHeaderView *header = horizontalHeader();
    for (int v = 0; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (logical < 0 || header->isSectionHidden(logical))
            continue;
        out.push_back({logical, header->sectionSize(logical)});
    }
    return out;
}

QVector<LayoutColumn> BrowseManager::defaultLayout() const
{
    QVector<LayoutColumn> out;
    const int charWidth = qMax(5, fontMetrics().averageCharWidth());
    for (int i = 0; i < m_model->columnCount(); ++i) {
        const BrowseColumn &c = m_model->column(i);
        int width = c.width;
        if (width <= 0) {
            int chars = 4;
            for (const QString &title : c.title.split(QLatin1Char('\n')))
                chars = qMax(chars, int(title.size()));
            for (const BrowseLine &l : c.lines) {
                if (l.field < 0)
                    continue;
                const FieldDef &fd = m_model->def().fields[l.field];
                chars = qMax(chars, fd.isText() ? qMin(fd.capacity(), 40) : 10);
            }
            if (c.field >= 0) {
                const FieldDef &fd = m_model->def().fields[c.field];
                const FieldFormat f = FieldText::resolve(fd, c.format);
                const int fieldChars = fd.isText() ? qMin(fd.capacity(), 40)
                    : (f == FieldFormat::Money || f == FieldFormat::MoneyBlankZero) ? 14
                    : (f == FieldFormat::Date) ? 10
                                               : 6;
                chars = qMax(chars, fieldChars);
            }
            width = c.iconOnly ? 28 : chars * charWidth + 12;
        }
        out.push_back({i, width});
    }
    return out;
}

void BrowseManager::applyLayout(const QVector<LayoutColumn> &layoutIn)
{
    const QVector<LayoutColumn> layout = layoutIn.isEmpty() ? defaultLayout() : layoutIn;
    QHeaderView *header = horizontalHeader();
    for (int i = 0; i < header->count(); ++i)
        header->setSectionHidden(i, true);
    for (int pos = 0; pos < layout.size(); ++pos) {
        const LayoutColumn &c = layout[pos];
        header->setSectionHidden(c.column, false);
        header->resizeSection(c.column, c.width);
        const int from = header->visualIndex(c.column);
        if (from != pos)
            header->moveSection(from, pos);
    }
}

void BrowseManager::applyFormat(const ListFormatStore::Format &format)
{
    applyLayout(format.number == 0 ? defaultLayout() : ListLayout::fromText(format.layout, m_model->columnCount()));
    m_formatNumber = format.number;
    if (formatsRegistered()) {
        const QString now = ListLayout::toText(currentLayout());
        ListFormatStore::global().setCurrent(m_formatId, ListFormatStore::Format{m_formatNumber, format.name, now});
        m_loadedLayout = now;
    }
}

void BrowseManager::rememberLoadedLayout() { m_loadedLayout = ListLayout::toText(currentLayout()); }

void BrowseManager::formatSetup()
{
    ListFormatSetup setup(*this);
    setup.RunWindow();
}

// --- edit in place ------------------------------------------------------------------------------

int BrowseManager::eipFirstColumn() const { return eipNextColumn(-1); }

int BrowseManager::eipNextColumn(int column) const
{
    const QHeaderView *header = horizontalHeader();
    const int fromVisual = column < 0 ? -1 : header->visualIndex(column);
    for (int v = fromVisual + 1; v < header->count(); ++v) {
        const int logical = header->logicalIndex(v);
        if (!header->isSectionHidden(logical) && m_model->column(logical).editable && m_model->column(logical).field >= 0)
            return logical;
    }
    return -1;
}

void BrowseManager::eipEdit(int row, int column)
{
    if (row < 0 || row >= m_model->rows())
        return;
    m_eipRow = row;
    if (column < 0)
        column = eipFirstColumn();
    if (column < 0)
        return;
    const QModelIndex ix = m_model->index(row, column);
    setCurrentIndex(ix);
    scrollTo(ix);
    edit(ix);
}

void BrowseManager::eipKey(int key, int column)
{
    m_window->guarded([this, key, column] {
        switch (key) {
        case Qt::Key_Tab: {
            const int next = eipNextColumn(column);
            if (next >= 0)
                eipEdit(m_eipRow, next);
            else
                writeEditedRow();
            break;
        }
        case Qt::Key_Backtab:
            eipEdit(m_eipRow, column);
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            writeEditedRow();
            break;
        case Qt::Key_Up:
        case Qt::Key_Down: {
            if (!writeEditedRow())
                break;
            const int target = currentRow() + (key == Qt::Key_Up ? -1 : 1);
            if (target >= 0 && target < m_model->rows()) {
                m_eipRequest = ThreadContext::ChangeRecord;
                eipEdit(target, column);
            }
            break;
        }
        default:
            break;
        }
    });
}

bool BrowseManager::writeEditedRow()
{
    if (m_eipRow < 0 || m_writing)
        return m_eipRow < 0;
    if (m_eipRow >= m_model->rows()) {
        m_eipRow = -1;
        return true;
    }
    m_writing = true;
    if (m_editor) {
        QWidget *editor = m_editor;
        m_editor = nullptr;
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    BrowseModel::Row &row = m_model->row(m_eipRow);
    const int request = row.isNew ? int(ThreadContext::InsertRecord) : int(ThreadContext::ChangeRecord);
    bool ok = true;
    bool written = false;
    if ((row.isNew || row.dirty) && m_beforeWrite && !m_beforeWrite(row.rec)) {
        ok = false;
    } else if (row.isNew) {
        m_primary->rec() = row.rec;
        ok = m_primary->insert() == Level::Benign;
        written = ok;
    } else if (row.dirty) {
        const Record edited = row.rec;
        const qint64 id = row.id;
        for (;;) {
            if (m_primary->file().useFile() != Level::Benign) {
                ok = false;
                break;
            }
            m_primary->table().getById(id);
            if (ThreadContext::current().hasError()) {
                ErrorManager &em = ErrorManager::global();
                em.setFile(m_primary->file().name());
                em.setErrorFromContext();
                em.throwMessage(ErrorManager::RecordChangedOrDeleted);
                break;   // gone: the refresh below shows the list as it is
            }
            for (const BrowseColumn &c : m_model->columns())
                if (c.editable && c.field >= 0)
                    m_primary->rec().setValue(c.field, edited.value(c.field));
            if (m_primary->update(false) == Level::Benign) {
                written = true;
                break;
            }
            ErrorManager &em = ErrorManager::global();
            em.setFile(m_primary->file().name());
            const ErrorManager::Answer a = em.throwMessage(ErrorManager::RecordUpdateError);
            if (a == ErrorManager::Yes)
                continue;
            if (a != ErrorManager::No)
                ok = false;   // Cancel: go on editing the row
            break;
        }
    }
    m_writing = false;
    if (!ok) {
        const int row = m_eipRow;
        const int column = currentIndex().column();
        QMetaObject::invokeMethod(this, [this, row, column] { eipEdit(row, column); }, Qt::QueuedConnection);
        return false;
    }
    m_eipRow = -1;
    m_eipRequest = 0;
    if (written)
        positionOn(m_model->loadAround(m_primary->rec(), m_primary->table().rowId()));
    else
        refresh();
    if (written && m_afterWrite)
        m_afterWrite(request);
    return true;
}

void BrowseManager::cancelEdit()
{
    if (m_eipRow < 0)
        return;
    if (m_editor) {
        QWidget *editor = m_editor;
        m_editor = nullptr;
        closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    const int row = m_eipRow;
    m_eipRow = -1;
    m_eipRequest = 0;
    if (row < m_model->rows() && m_model->row(row).isNew) {
        m_model->removeRowAt(row);
        if (m_primary->file().reserved())
            m_primary->cancelAutoInc();
    }
    refresh();
}

void BrowseManager::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_eipRow >= 0 && !m_writing && previous.isValid() && previous.row() == m_eipRow
        && (!current.isValid() || current.row() != m_eipRow)) {
        const int target = current.isValid() ? current.row() : -1;
        const qint64 targetId = target >= 0 && target < m_model->rows() ? m_model->row(target).id : 0;
        QMetaObject::invokeMethod(
            this,
            [this, targetId] {
                m_window->guarded([this, targetId] {
                    if (!writeEditedRow())
                        return;
                    const int i = m_model->indexOfId(targetId);
                    if (i >= 0)
                        setCurrentIndex(m_model->index(i, qMax(0, currentIndex().column())));
                });
            },
            Qt::QueuedConnection);
    }
}
