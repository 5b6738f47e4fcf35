#include "formatsetup.h"
#include "../dialogs.h"
#include "../threadcontext.h"
#include "browsemanager.h"
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

ListFormatSetup::ListFormatSetup(BrowseManager &list)
    : m_list(&list)
{
}

QWidget *ListFormatSetup::buildWindow()
{
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("ListFormatSetup"));
    dialog->setWindowTitle(QStringLiteral("List Format Setup"));
    auto *grid = new QGridLayout(dialog);

    grid->addWidget(new QLabel(QStringLiteral("&Formats:"), dialog), 0, 0);
    m_formatList = new QListWidget(dialog);
    m_formatList->setObjectName(QStringLiteral("formatList"));
    grid->addWidget(m_formatList, 1, 0, 3, 1);

    auto *nameLabel = new QLabel(QStringLiteral("&Name:"), dialog);
    m_name = new QLineEdit(dialog);
    m_name->setObjectName(QStringLiteral("formatName"));
    m_name->setMaxLength(30);
    nameLabel->setBuddy(m_name);
    grid->addWidget(nameLabel, 0, 1);
    grid->addWidget(m_name, 0, 2);

    grid->addWidget(new QLabel(QStringLiteral("&Columns:"), dialog), 1, 1, Qt::AlignTop);
    m_columnList = new QListWidget(dialog);
    m_columnList->setObjectName(QStringLiteral("columnList"));
    for (int i = 0; i < m_list->browseModel().columnCount(); ++i) {
        QString title = m_list->browseModel().column(i).title;
        if (title.isEmpty())
            title = QStringLiteral("(%1)").arg(i + 1);
        auto *item = new QListWidgetItem(title, m_columnList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    grid->addWidget(m_columnList, 1, 2, 3, 1);

    auto *buttons = new QVBoxLayout;
    const auto button = [&](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), dialog);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    m_insertButton = button("insertButton", "&Insert");
    m_changeButton = button("changeButton", "&Change");
    m_deleteButton = button("deleteButton", "&Delete");
    m_deleteAllButton = button("deleteAllButton", "Delete &All");
    buttons->addSpacing(12);
    m_applyButton = button("applyButton", "A&pply");
    m_closeButton = button("closeButton", "C&lose");
    buttons->addStretch();
    grid->addLayout(buttons, 0, 3, 4, 1);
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
    setCloseButton(m_closeButton, ThreadContext::RequestCancelled);
    onAccepted(m_insertButton, [this] { return insertFormat(); });
    onAccepted(m_changeButton, [this] { return changeFormat(); });
    onAccepted(m_deleteButton, [this] { deleteFormat(); });
    onAccepted(m_deleteAllButton, [this] { deleteAll(); });
    onAccepted(m_applyButton, [this] { return apply(); });
    connect(m_formatList, &QListWidget::currentRowChanged, this,
            [this](int row) { post(WindowEvent::NewSelection, m_formatList, row); });
    setFirstField(m_formatList);
    reload(m_list->currentFormatNumber());
    return WindowLevel::Benign;
}

void ListFormatSetup::reload(int selectNumber)
{
    m_formats = m_list->formatsRegistered() ? ListFormatStore::global().formats(m_list->formatId())
                                            : QVector<ListFormatStore::Format>();
    const QSignalBlocker block(m_formatList);
    m_formatList->clear();
    int select = -1;
    for (int i = 0; i < m_formats.size(); ++i) {
        m_formatList->addItem(m_formats[i].name);
        if (m_formats[i].number == selectNumber)
            select = i;
    }
    m_formatList->setCurrentRow(select);
    showFormat(select);
}

// The fields show a format; with none chosen, the list as it is now.
void ListFormatSetup::showFormat(int row)
{
    QVector<LayoutColumn> layout;
    if (row >= 0 && row < m_formats.size()) {
        m_name->setText(m_formats[row].name);
        layout = ListLayout::fromText(m_formats[row].layout, m_columnList->count());
    } else {
        m_name->clear();
        layout = m_list->currentLayout();
    }
    for (int i = 0; i < m_columnList->count(); ++i) {
        bool shown = false;
        for (const LayoutColumn &c : layout)
            shown = shown || c.column == i;
        m_columnList->item(i)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
    }
    const bool chosen = row >= 0;
    m_changeButton->setEnabled(chosen);
    m_deleteButton->setEnabled(chosen);
    m_deleteAllButton->setEnabled(!m_formats.isEmpty());
}

bool ListFormatSetup::takeFields(ListFormatStore::Format &format)
{
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        Dialogs::instance().message(noNameText(), ListFormatStore::caption(), Dialogs::Exclamation);
        select(m_name);
        return false;
    }
    // The chosen columns in the order and widths the list shows now; a
    // column the list hides gets its default width at the end.
    const QVector<LayoutColumn> shown = m_list->currentLayout();
    const QVector<LayoutColumn> defaults = m_list->defaultLayout();
    QVector<LayoutColumn> layout;
    QVector<bool> chosen(m_columnList->count(), false);
    for (int i = 0; i < m_columnList->count(); ++i)
        chosen[i] = m_columnList->item(i)->checkState() == Qt::Checked;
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
        select(m_columnList);
        return false;
    }
    format.name = name;
    format.layout = ListLayout::toText(layout);
    return true;
}

WindowLevel ListFormatSetup::TakeNewSelection(const WindowEvent &event)
{
    if (event.control == m_formatList)
        showFormat(event.value);
    return WindowLevel::Benign;
}

int ListFormatSetup::chosenRow() const
{
    const int row = m_formatList->currentRow();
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
        f.name = m_name->text().trimmed().isEmpty() ? ListFormatStore::currentFormatName() : m_name->text();
        const QString keepName = m_name->text();
        m_name->setText(f.name);
        const bool ok = takeFields(f);
        m_name->setText(keepName);
        if (!ok)
            return WindowLevel::Notify;
        m_list->applyLayout(ListLayout::fromText(f.layout, m_columnList->count()));
    }
    SetResponse(ThreadContext::RequestCompleted);
    return WindowLevel::Benign;
}
