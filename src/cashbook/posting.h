#pragma once
#include "vouchers.h"
#include "platform/threadcontext.h"
#include <QString>

class Record;

// What the cash-book list and its entry form keep per context: the copy
// and drop flags of the next insert, the receipt's "written" flag and the
// voucher being deleted.
struct CashbookState : ContextExtension {
    bool kopi = false;        // GLO:KOPI: the next insert keeps the highlighted posting's values
    bool draSlipp = false;    // GLO:DRA_SLIPP: the next insert attaches the dropped file
    bool postLagret = false;  // GLO:POST_LAGRET: the receipt button wrote the posting
    QString droppedFile;      // the file of the drop
    DeletedVoucher deleted;   // taken when "&Slette" is pressed
};
CashbookState &cashbookState();

// True when all four cash parts of the datasett row are blank.
bool cashAccountMissing(const Record &datasett);

// Primes the context's Kassebok buffer for a new posting of a year and
// period, as "&Ny", "&Kopi" and a drop on the list do: the buffer is cleared
// unless a copy was asked for; the year and period are set; the voucher
// number is reserved (the reserving row holds the key fields and zero
// amounts only) except in a locked period or when the datasett has no cash
// account, where the form only shows the posting and refuses; a drop puts
// the dropped file's name in the attachment name; a copy gets no attachment.
// The copy flag is cleared on every path, the drop flag too when the insert
// cannot start. Returns false when the reservation failed (the insert does
// not start).
bool PrimeNewPosting(const QString &aar, int periode, bool periodLocked, const Record &datasett);

// The cash counter-posting follows the amounts: cash credit = debit and
// cash debit = credit. Run at every save, whatever set the amounts.
void syncCashAmounts(Record &kassebok);

// The datasett's cash accounts into the posting's cash side.
void takeCashAccounts(Record &kassebok, const Record &datasett);

// The checks of a save, in their fixed order. failed is 0 when all pass;
// otherwise 1 to 7 with the message to show and the field to put the
// cursor on. Looks the codes up through the context's file managers (the
// master-data buffers then hold what was found).
struct KontoCheck {
    int failed = 0;
    QString message;
    int field = -1;
};
KontoCheck KontrollerKonti(const Record &kassebok);
// The message when a code could not be checked because its master table
// could not be read (the error on the context); what names the code.
QString unreadMessage(const QString &what);
