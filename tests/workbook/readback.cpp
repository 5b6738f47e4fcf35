#include "readback.h"
#include "support/testsupport.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>

namespace Readback {
namespace {
QString script() { return QStringLiteral(PV_READ_WORKBOOK_SCRIPT); }
}

bool available()
{
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("pass")});
    return TestSupport::processEnded(p, QStringLiteral("python3"), 30000) && p.exitStatus() == QProcess::NormalExit
        && p.exitCode() == 0;
}

std::optional<Workbook> read(const QString &path, QString *error)
{
    QProcess p;
    p.start(QStringLiteral("python3"), {script(), path});
    if (const ::testing::AssertionResult ended = TestSupport::processEnded(p, QStringLiteral("the workbook reader"));
        !ended) {
        *error = QString::fromStdString(ended.message());
        return std::nullopt;
    }
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = QString::fromUtf8(p.readAllStandardError()) + p.errorString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parseError);
    if (doc.isNull()) {
        *error = parseError.errorString();
        return std::nullopt;
    }
    Workbook book;
    book.sheet = doc[QStringLiteral("sheet")].toString();
    const QJsonObject cells = doc[QStringLiteral("cells")].toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonObject c = it.value().toObject();
        ReadCell r;
        r.number = c[QStringLiteral("type")].toString() == QLatin1String("number");
        if (r.number) {
            r.value = c[QStringLiteral("value")].toDouble();
            r.format = c[QStringLiteral("format")].toString();
        } else {
            r.text = c[QStringLiteral("value")].toString();
        }
        book.cells[it.key()] = r;
    }
    return book;
}

QStringList differences(const Grid &grid, const Workbook &book)
{
    QStringList out;
    for (const auto &[pos, c] : grid.cells()) {
        const QString address = CelleRC(pos.first, pos.second);
        const auto it = book.cells.find(address);
        if (it == book.cells.end()) {
            out << address + QStringLiteral(": missing");
            continue;
        }
        const ReadCell &r = it->second;
        if (c.kind == Cell::Kind::Text) {
            if (r.number)
                out << address + QStringLiteral(": a number, not text");
            else if (r.text != c.text)
                out << address + QStringLiteral(": text \"%1\", not \"%2\"").arg(r.text, c.text);
        } else {
            if (!r.number)
                out << address + QStringLiteral(": text, not a number");
            else if (std::abs(r.value - c.number) > 1e-9 * std::max(1.0, std::abs(c.number)))
                out << address + QStringLiteral(": %1, not %2").arg(r.value, 0, 'g', 17).arg(c.number, 0, 'g', 17);
            else if (r.format != QLatin1String(numberFormatCode(c.format)))
                out << address + QStringLiteral(": format %1, not %2").arg(r.format, numberFormatCode(c.format));
        }
    }
    for (const auto &[address, r] : book.cells)
        if (!grid.cell(address))
            out << address + QStringLiteral(": not in the grid");
    return out;
}
}
