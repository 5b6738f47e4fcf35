#include "aboutwindow.h"
#include "globals.h"
#include "help.h"
#include "windowbase.h"
#include "platform/threadcontext.h"
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace {

// The standard window set-up and close-down (ProgramWindow): no table, no
// rights of its own, no placement.
class AboutWindow : public ProgramWindow {
public:
    AboutWindow()
        : ProgramWindow(QStringLiteral("OmProgrammet"))
    {
    }

    WindowLevel Init() override
    {
        const WindowLevel rc = ProgramWindow::Init();
        if (rc != WindowLevel::Benign)
            return rc;
        setFirstField(m_ok);
        setCloseButton(m_ok, ThreadContext::RequestCompleted);
        setCloseButton(m_cancel, ThreadContext::RequestCancelled);
        onAccepted(m_help, [] { showHelp(QStringLiteral("Om programmet")); });
        return WindowLevel::Benign;
    }

    QWidget *buildWindow() override
    {
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("OmProgrammet"));
        w->setWindowTitle(QStringLiteral("Om programmet"));

        auto *heading = new QLabel(QStringLiteral("Pollendravikt"), w);
        heading->setObjectName(QStringLiteral("heading"));
        QFont f = heading->font();
        f.setPointSizeF(f.pointSizeF() * 1.8);
        f.setBold(true);
        heading->setFont(f);
        heading->setAlignment(Qt::AlignCenter);

        auto *prompt = new QLabel(QStringLiteral("Versjon:"), w);
        auto *version = new QLabel(glo().VERSJON.left(GloWidth::VERSJON), w);
        version->setObjectName(QStringLiteral("versjon"));
        version->setTextInteractionFlags(Qt::TextSelectableByMouse);

        m_ok = new QPushButton(QStringLiteral("OK"), w);
        m_ok->setObjectName(QStringLiteral("ok"));
        m_ok->setToolTip(QStringLiteral("Ok"));
        m_cancel = new QPushButton(QStringLiteral("Avbryt"), w);
        m_cancel->setObjectName(QStringLiteral("avbryt"));
        m_cancel->setToolTip(QStringLiteral("Avbryt"));
        m_help = new QPushButton(QStringLiteral("Hjelp"), w);
        m_help->setObjectName(QStringLiteral("hjelp"));
        m_help->setToolTip(QStringLiteral("Hjelp"));

        auto *row = new QHBoxLayout;
        row->addStretch();
        row->addWidget(prompt);
        row->addWidget(version);
        row->addStretch();
        auto *buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(m_ok);
        buttons->addWidget(m_cancel);
        buttons->addWidget(m_help);
        auto *layout = new QVBoxLayout(w);
        layout->addWidget(heading);
        layout->addSpacing(6);
        layout->addLayout(row);
        layout->addSpacing(12);
        layout->addLayout(buttons);
        return w;
    }

private:
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_help = nullptr;
};

} // namespace

std::unique_ptr<WindowController> makeAboutWindow() { return std::make_unique<AboutWindow>(); }
