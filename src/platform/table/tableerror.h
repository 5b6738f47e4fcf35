#pragma once
#include <QString>

// Error codes the table layer leaves in the context after an operation.
// The numbers follow the classic file-driver codes the program's messages
// were written for (2 file not found, 5 access denied, 33 no record, ...).
namespace TableError {
enum Code : int {
    NoError = 0,
    FileNotFound = 2,
    AccessDenied = 5,
    InvalidFileName = 45,
    RecordHeld = 32,           // a row a running form of another window or station holds reserved
    RecordNotAvailable = 33,   // read past the end, or no current row
    RecordNotFound = 35,       // get by key found nothing
    FileNotOpen = 37,
    BadPrefix = 38,            // a table name that may not reach SQL
    DuplicateKey = 40,
    InvalidRecord = 43,
    InvalidFile = 47,          // not a data file of ours
    FileAlreadyOpen = 52,
    ValueOutOfRange = 75,
    InvalidCharacter = 76,     // a text holds a character no text field takes
    RecordChanged = 89,        // changed by another station since it was read
    DriverError = 90,          // the database said no; the text says why
    TransactionTimeout = 91,   // a transaction could not be begun in time
    ConnectionLost = 92,       // the server connection broke; the next operation connects again
};

QString text(int code);
}
