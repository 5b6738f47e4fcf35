#include "inimanager.h"
#include "platform/profilefile.h"
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <limits>

namespace {
const QString kMaximize = QStringLiteral("Maximize");
const QString kMinimize = QStringLiteral("Minimize");
const QString kXPos = QStringLiteral("XPos");
const QString kYPos = QStringLiteral("YPos");
const QString kWidth = QStringLiteral("Width");
const QString kHeight = QStringLiteral("Height");

// True when enough of the rectangle lies on one of the screens to grab it.
bool onSomeScreen(const QRect &rect)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return true;
    for (const QScreen *screen : screens) {
        const QRect common = screen->availableGeometry().intersected(rect);
        if (common.width() >= 50 && common.height() >= 20)
            return true;
    }
    return false;
}
}

IniManager &IniManager::global()
{
    static IniManager manager;
    return manager;
}

void IniManager::setDefaultDirectory(const QString &directory) { m_defaultDirectory = directory; }

void IniManager::init(const QString &fileName)
{
    const QString name = fileName.trimmed();
    if (name.isEmpty()) {
        const QString dir = m_defaultDirectory.isEmpty() ? QDir::currentPath() : m_defaultDirectory;
        m_fileName = QDir(dir).absoluteFilePath(defaultFileName());
    } else {
        m_fileName = QDir::current().absoluteFilePath(name);
    }
}

void IniManager::kill() { m_fileName.clear(); }

std::optional<IniManager::Placement> IniManager::read(const QString &procedure) const
{
    if (m_fileName.isEmpty() || procedure.trimmed().isEmpty())
        return std::nullopt;
    // A key that is missing reads as the marker below, a blank one too.
    constexpr qint64 missing = std::numeric_limits<qint64>::min();
    const auto number = [&](const QString &key) {
        return ProfileFile::readNumber(m_fileName, procedure, key, missing);
    };
    const qint64 x = number(kXPos), y = number(kYPos), w = number(kWidth), h = number(kHeight);
    if (x == missing || y == missing || w == missing || h == missing)
        return std::nullopt;
    const auto toInt = [](qint64 v) {
        return int(std::clamp<qint64>(v, std::numeric_limits<int>::min() / 2, std::numeric_limits<int>::max() / 2));
    };
    Placement p;
    p.x = toInt(x);
    p.y = toInt(y);
    p.width = toInt(w);
    p.height = toInt(h);
    p.maximized = ProfileFile::readNumber(m_fileName, procedure, kMaximize, 0) != 0;
    p.minimized = ProfileFile::readNumber(m_fileName, procedure, kMinimize, 0) != 0;
    return p;
}

bool IniManager::write(const QString &procedure, const Placement &p)
{
    if (m_fileName.isEmpty() || procedure.trimmed().isEmpty())
        return false;
    return ProfileFile::write(m_fileName, procedure,
                              {{kMaximize, QString::number(p.maximized ? 1 : 0)},
                               {kMinimize, QString::number(p.minimized ? 1 : 0)},
                               {kXPos, QString::number(p.x)},
                               {kYPos, QString::number(p.y)},
                               {kWidth, QString::number(p.width)},
                               {kHeight, QString::number(p.height)}});
}

bool IniManager::fetch(const QString &procedure, QWidget *window) const
{
    if (!window)
        return false;
    const std::optional<Placement> p = read(procedure);
    if (!p)
        return false;
    // Geometry is the client area throughout (geometry() and setGeometry()
    // agree on it), so a stored placement comes back as it was.
    QRect rect = window->geometry();
    if (p->width > 0 && p->height > 0)
        rect.setSize(QSize(p->width, p->height));
    const QRect wanted(QPoint(p->x, p->y), rect.size());
    if (!window->isWindow() || onSomeScreen(wanted))
        rect = wanted;
    window->setGeometry(rect);
    Qt::WindowStates state = window->windowState() & ~(Qt::WindowMaximized | Qt::WindowMinimized);
    if (p->maximized)
        state |= Qt::WindowMaximized;
    if (p->minimized)
        state |= Qt::WindowMinimized;
    window->setWindowState(state);
    return true;
}

bool IniManager::update(const QString &procedure, const QWidget *window)
{
    if (!window)
        return false;
    const bool maximized = window->isMaximized();
    const bool minimized = window->isMinimized();
    const QRect rect = (maximized || minimized) && window->normalGeometry().isValid() ? window->normalGeometry()
                                                                                      : window->geometry();
    Placement p;
    p.maximized = maximized;
    p.minimized = minimized;
    p.x = rect.x();
    p.y = rect.y();
    p.width = rect.width();
    p.height = rect.height();
    return write(procedure, p);
}
