#pragma once
#include "platform/money.h"
#include <QString>

// The Word voucher of expense and balance postings: a document made from
// the datasett's template when the entry form saves a posting whose four
// account parts are the datasett's expense (or balance) accounts, filled
// with the posting's values, saved in the archive directory and opened for
// the user. The posting refers to it by its full path in
// K_B:FILNAVN_DOKUMENT.

// The entry form calls this when it opens: a new run of the form, with no
// document made yet. A document is refilled only by later saves of the run
// that made it.
void beginWordVoucherRun();

// ForberedLagring: runs on "Lagre" and "OK" after the form's checks, on
// the posting in the context's Kassebok buffer. Makes the voucher document
// of an expense or balance posting (LagWordbilag), then stamps the posting
// with the user and today's date (K_B:REG_IDENT, K_B:REG_DATO). A document
// failure never stops the save.
void ForberedLagring();

// LagWordbilag: makes and fills the document of the posting in the
// Kassebok buffer from the template of its kind (expense when `expense`,
// else balance). Failures are shown and end it; the save goes on. A posting
// that gets its document name in this call keeps it only when the document
// was made. A template whose name ends in anything but .docx or .doc makes
// no document and says so.
void LagWordbilag(bool expense);

// ApneWorddokument: the checks before a document is made from a template.
// Answers the file to write, or blank when no document is to be made:
// - a blank template: blank, without a message;
// - a blank document name: "$Default.doc" in the datasett's document
//   directory;
// - a template that is open in a word processor or may not be read, or
//   that cannot be opened: the message, blank;
// - an existing document that another posting refers to: the message,
//   blank (it is never overwritten); one that is open or may not be
//   written: the message, blank; otherwise the overwrite question, and
//   blank when the user says no.
QString ApneWorddokument(const QString &document, const QString &templ);

// An amount in whole kroner for a voucher document: rounded to the nearest
// krone (half away from zero), "," between thousands, a leading minus
// sign, " kr" after: "1,234,568 kr".
QString voucherAmount(Money amount);
