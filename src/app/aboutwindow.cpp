#include "aboutwindow.h"
#include "globals.h"
#include "windowbase.h"
#include "platform/threadcontext.h"
#include "ui_aboutwindow.h"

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
        setFirstField(m_ui.ok);
        setCloseButton(m_ui.ok, ThreadContext::RequestCompleted);
        setCloseButton(m_ui.avbryt, ThreadContext::RequestCancelled);
        setHelp(QStringLiteral("Om programmet"), m_ui.hjelp);
        return WindowLevel::Benign;
    }

    QWidget *buildWindow() override
    {
        auto *w = new QWidget;
        m_ui.setupUi(w);
        m_ui.versjon->setText(glo().VERSJON.left(GloWidth::VERSJON));
        return w;
    }

private:
    Ui::AboutWindow m_ui;
};

} // namespace

std::unique_ptr<WindowController> makeAboutWindow() { return std::make_unique<AboutWindow>(); }
