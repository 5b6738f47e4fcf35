#include "formatsetup.h"
#include "../dialogs.h"
#include "../threadcontext.h"
#include "browsemanager.h"
#include "ui_formatsetup.h"
#include <QDialog>

ListFormatSetup::ListFormatSetup(BrowseManager &list)
    : m_list(&list)
{
}

ListFormatSetup::~ListFormatSetup() = default;

QWidget *ListFormatSetup::buildWindow()
{
    auto *dialog = new QDialog;
    m_ui = std::make_unique<Ui::ListFormatSetup>();
    m_ui->setupUi(dialog);
    // One entry per column of the list, checked where the format shows it.
    for (int i = 0; i < m_list->browseModel().columnCount(); ++i) {
        // a heading of several lines on one line, its lines parted by "/"
        QString title = m_list->browseModel().column(i).title;
        title.replace(QLatin1Char('\n'), QLatin1Char('/'));
        if (title.isEmpty())
            title = QStringLiteral("(%1)").arg(i + 1);
        auto *item = new QListWidgetItem(title, m_ui->columnList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    return dialog;
}

WindowLevel ListFormatSetup::Init()
{
    setRequest(ThreadContext::current().request);
    ThreadContext::current().request = 0;
    ThreadContext::current().response = 0;
    const WindowLevel rc = WindowController::Init();
    if (rc != WindowLevel::Benign)
        return rc;
    if (OpenWindow() != WindowLevel::Benign)
        return WindowLevel::Notify;
    setCloseButton(m_ui->closeButton, ThreadContext::RequestCancelled);
    onAccepted(m_ui->insertButton, [this] { return insertFormat(); });
    onAccepted(m_ui->changeButton, [this] { return changeFormat(); });
    onAccepted(m_ui->deleteButton, [this] { deleteFormat(); });
    onAccepted(m_ui->deleteAllButton, [this] { deleteAll(); });
    onAccepted(m_ui->applyButton, [this] { return apply(); });
    connect(m_ui->formatList, &QListWidget::currentRowChanged, this,
            [this](int row) { post(WindowEvent::NewSelection, m_ui->formatList, row); });
    setFirstField(m_ui->formatList);
    reload(m_list->currentFormatNumber());
    return WindowLevel::Benign;
}

void ListFormatSetup::reload(int selectNumber)
{
    m_formats = m_list->formatsRegistered() ? ListFormatStore::global().formats(m_list->formatId())
                                            : QVector<ListFormatStore::Format>();
    const QSignalBlocker block(m_ui->formatList);
    m_ui->formatList->clear();
    int select = -1;
    for (int i = 0; i < m_formats.size(); ++i) {
        m_ui->formatList->addItem(m_formats[i].name);
        if (m_formats[i].number == selectNumber)
            select = i;
    }
    m_ui->formatList->setCurrentRow(select);
    showFormat(select);
}

// The fields show a format; with none chosen, the list as it is now.
void ListFormatSetup::showFormat(int row)
{
    QVector<LayoutColumn> layout;
    if (row >= 0 && row < m_formats.size()) {
        m_ui->formatName->setText(m_formats[row].name);
        layout = ListLayout::fromText(m_formats[row].layout, m_ui->columnList->count());
    } else {
        m_ui->formatName->clear();
        layout = m_list->currentLayout();
    }
    for (int i = 0; i < m_ui->columnList->count(); ++i) {
        bool shown = false;
        for (const LayoutColumn &c : layout)
            shown = shown || c.column == i;
        m_ui->columnList->item(i)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    const bool chosen = row >= 0;
    m_ui->changeButton->setEnabled(chosen);
    m_ui->deleteButton->setEnabled(chosen);
    m_ui->deleteAllButton->setEnabled(!m_formats.isEmpty());
}

bool ListFormatSetup::takeFields(ListFormatStore::Format &format)
{
    const QString name = m_ui->formatName->text().trimmed();
    if (name.isEmpty()) {
        Dialogs::instance().message(noNameText(), ListFormatStore::caption(), Dialogs::Exclamation);
        select(m_ui->formatName);
        return false;
    }
    // The chosen columns in the order and widths the list shows now; a
    // column the list hides gets its default width at the end.
    const QVector<LayoutColumn> shown = m_list->currentLayout();
    const QVector<LayoutColumn> defaults = m_list->defaultLayout();
    QVector<LayoutColumn> layout;
    QVector<bool> chosen(m_ui->columnList->count(), false);
    for (int i = 0; i < m_ui->columnList->count(); ++i)
        chosen[i] = m_ui->columnList->item(i)->checkState() == Qt::Checked;
    for (const LayoutColumn &c : shown)
        if (chosen.value(c.column))
            layout.push_back(c);
    for (int i = 0; i < chosen.size(); ++i) {
        bool in = false;
        for (const LayoutColumn &c : layout)
            in = in || c.column == i;
        if (chosen[i] && !in)
            layout.push_back(defaults.value(i, LayoutColumn{i, 80}));
    }
    if (layout.isEmpty()) {
        Dialogs::instance().message(noColumnText(), ListFormatStore::caption(), Dialogs::Exclamation);
        select(m_ui->columnList);
        return false;
    }
    format.name = name;
    format.layout = ListLayout::toText(layout);
    return true;
}

WindowLevel ListFormatSetup::TakeNewSelection(const WindowEvent &event)
{
    if (event.control == m_ui->formatList)
        showFormat(event.value);
    return WindowLevel::Benign;
}

int ListFormatSetup::chosenRow() const
{
    const int row = m_ui->formatList->currentRow();
    return row >= 0 && row < m_formats.size() ? row : -1;
}

WindowLevel ListFormatSetup::insertFormat()
{
    ListFormatStore::Format f;
    if (!takeFields(f))
        return WindowLevel::Notify;
    if (m_list->formatsRegistered() && ListFormatStore::global().save(m_list->formatId(), f))
        reload(f.number);
    return WindowLevel::Benign;
}

WindowLevel ListFormatSetup::changeFormat()
{
    const int row = chosenRow();
    if (row < 0)
        return WindowLevel::Benign;
    ListFormatStore::Format f = m_formats[row];
    if (!takeFields(f))
        return WindowLevel::Notify;
    if (ListFormatStore::global().save(m_list->formatId(), f))
        reload(f.number);
    return WindowLevel::Benign;
}

void ListFormatSetup::deleteFormat()
{
    const int row = chosenRow();
    if (row >= 0 && ListFormatStore::global().remove(m_list->formatId(), m_formats[row].number))
        reload(-1);
}

void ListFormatSetup::deleteAll()
{
    if (!m_formats.isEmpty()
        && Dialogs::instance().message(deleteAllText(), ListFormatStore::caption(), Dialogs::Question,
                                       QStringLiteral("&Yes|&No"), 2)
            == 1
        && ListFormatStore::global().removeAll(m_list->formatId()))
        reload(-1);
}

WindowLevel ListFormatSetup::apply()
{
    const int row = chosenRow();
    if (row >= 0) {
        m_list->applyFormat(m_formats[row]);
    } else {
        // no named format chosen: the fields as a layout of the moment
        ListFormatStore::Format f;
        f.name = m_ui->formatName->text().trimmed().isEmpty() ? ListFormatStore::currentFormatName() : m_ui->formatName->text();
        const QString keepName = m_ui->formatName->text();
        m_ui->formatName->setText(f.name);
        const bool ok = takeFields(f);
        m_ui->formatName->setText(keepName);
        if (!ok)
            return WindowLevel::Notify;
        m_list->applyLayout(ListLayout::fromText(f.layout, m_ui->columnList->count()));
    }
    SetResponse(ThreadContext::RequestCompleted);
    return WindowLevel::Benign;
}
