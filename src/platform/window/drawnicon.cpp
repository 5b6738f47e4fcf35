#include "drawnicon.h"
#include <QPainter>
#include <QPixmap>

QIcon drawnIcon(const std::function<void(QPainter &painter, qreal scale)> &draw)
{
    QIcon icon;
    for (int size : {16, 24, 32}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            draw(p, size / 16.0);
        }
        icon.addPixmap(pm);
    }
    return icon;
}
