#pragma once
#include "data/dictionary.h"
#include "platform/report/run.h"
#include <memory>

// What the built-in reports of this folder share: reading through tables of
// their own (the caller's record buffers stay as the caller left them), the
// pictures of dates and amounts, the heading and the PDF information.
namespace Reports::Common {

// A column of a report line: left edge and width in 1/100 mm, alignment.
struct Column {
    int x, w;
    Report::Align align;
};

// `value` in the column at height `y` of the band, as the named field.
void text(Report::Band &band, const Column &c, int y, const QString &value, const Report::Font &font,
          const QString &field);

// A report sent to the output the user chooses, previewed when his setting
// asks for it; `table` is the table it reads, named in a read error.
Report::RunSettings chosenOutput(const QString &procedure, const QString &table, const QString &progressTitle,
                                 const QString &progressText);

// A table opened read-only for one report run, with a buffer of its own.
class View {
public:
    explicit View(TableId id);
    ~View();
    bool open();
    Table &table() { return m_table; }
    Record &rec() { return m_table.rec(); }
    // Positions at the first row of the key whose leading fields equal the
    // given values (a range), and reads the rows of that range in key order.
    void setRange(int key, const std::vector<std::pair<int, QVariant>> &equal);
    Report::Read next();
    // Rows in the range, for the progress estimate; -1 when unknown.
    qint64 countRange();
    qint64 read() const { return m_read; }

private:
    bool inRange() const;
    TableId m_id;
    Table m_table;
    std::vector<std::pair<int, QVariant>> m_range;
    int m_key = 0;
    bool m_started = false;
    qint64 m_read = 0;
};

// The Periode row of a year and period in a record of its own; cleared
// (zero balances, blank text) when there is none.
Record periodRow(const QString &aar, int periode);

// The user's name (SBH:NAVN) read into a record of its own, so the
// shared Saksbehandler buffer stays as the windows left it; blank when the
// user has no row.
QString userName(const QString &ident);

// INN:BESKRIVELSE + " - " + DAT:DATASETT, trailing blanks removed.
QString heading();
// Day, month and two-digit year; blank for no date.
QString shortDate(qint32 day);
// Amounts: decimal comma, two decimals, thousands grouped, leading minus;
// blank when zero.
QString amount(Money m);
// A number, blank when zero (voucher numbers, counts grouped with periods).
QString number(qint64 n, bool grouped = false);
// The period number in two positions.
QString periodNumber(int periode);

// The signature block that closes the final day books: the date above the
// first of three lines labelled "Dato", "Attestasjon" and "Anvisning",
// added below what the band holds.
void signatureBlock(Report::Band &band, qint32 dato);

// A cash book of the current period (GLO:AAR, GLO:PERIODE) on A4
// landscape, read from the cash book in key order: what the day books and
// the books by account share.
class CashBookRun : public Report::Run {
protected:
    explicit CashBookRun(Report::RunSettings settings);

    double position() override;
    // Installs pageHeader() as the page header.
    void open(Report::PageBuilder &builder) override;
    virtual Report::Band pageHeader() = 0;
    // The top of the page header: the heading, then year, cash and the
    // title from titleX to the right edge, then the period.
    void headerTop(Report::Band &h, int width, int titleX, const QString &title) const;

    View m_kassebok{TableId::Kassebok};
    QString m_aar;
    int m_periodeNr = 0;
    Record m_per;             // the period's row
    QString m_heading;
    QString m_periodeTekst;
    qint32 m_dato = 0;        // today
    QString m_kasseKonto;     // the datasett's cash account and cost centre
    QString m_kasseKoststed;
    qint64 m_count = -1;      // postings in the range, for the progress
};

// The PDF information every report carries: Title "Pollendravikt",
// Creator "pollendravikt", Producer and Subject the procedure's name,
// Author the user's ident, or empty for the reports that leave it out (the
// summaries, the receipt, the settlements and the statistics).
enum class Author { User, Empty };
void setDocumentInfo(Report::Document &document, const QString &procedure, Author author = Author::User);

}
