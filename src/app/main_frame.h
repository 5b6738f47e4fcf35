#pragma once
#include "framestart.h"
#include "platform/window/windowcontroller.h"
#include <QDate>
#include <QPointer>
#include <memory>

class QAction;
class QComboBox;
class QMainWindow;
class QMdiArea;
class QMenu;
namespace Ui {
class FrameWindow;
}

// The frame procedure: the frame's initialisation (FrameStart), its event
// loop and its close-down. It returns when the frame has closed or its
// initialisation has stopped the start. ProgramStart::run() calls it.
void Main();

// The frame window: an MDI frame with the menu bar, the toolbar with the
// datasett drop-combo, and the area the windows its commands start live in.
// Every command starts its window on a context of its own and returns at
// once; the entries for windows not built yet say so plainly.
//
// The layout and the object names (which tests look up) are in main_frame.ui.
class FrameWindow : public WindowController {
public:
    FrameWindow(const CommandLine &commandLine, const QDate &today = QDate::currentDate());
    ~FrameWindow() override;

    WindowLevel Init() override;
    WindowLevel Kill() override;
    QWidget *buildWindow() override;
    void Reset(bool force = false) override;
    WindowLevel TakeCloseEvent() override;
    // Escape never closes the frame: it closes the active child window, as
    // that window's own close request, and does nothing without one.
    void TakeEscape() override;
    QString procedureName() const override { return QStringLiteral("Main"); }

    FrameStart &start() { return m_start; }
    FrameStart::Outcome outcome() const { return m_outcome; }
    QMainWindow *mainWindow() const;
    QMdiArea *mdiArea() const { return m_mdi; }
    QComboBox *datasettCombo() const { return m_combo; }
    QAction *action(const QString &objectName) const;

    // Fills the drop-combo: the Datasett rows in the order of their key,
    // without those marked not operative. The current datasett is shown
    // even when it is not in the list. Runs when the frame opens and again
    // each time the list is opened.
    void fillDatasettCombo();
    // A choice in the drop-combo: the datasett becomes the current one and
    // the frame resets. A row that has gone since the list was filled is
    // not taken: the frame keeps the datasett it had and says so.
    void chooseDatasett(const QString &name);

private:
    void setAdminEntriesVisible(bool visible);
    void clipboard(const char *slot);
    void arrangeIcons();
    void listOpenWindows();
    void printSetup();

    std::unique_ptr<Ui::FrameWindow> m_ui;
    FrameStart m_start;
    FrameStart::Outcome m_outcome = FrameStart::Outcome::Stopped;
    QMdiArea *m_mdi = nullptr;
    QComboBox *m_combo = nullptr;
    QAction *m_comboAction = nullptr;
    std::vector<QAction *> m_adminEntries;
};
