#pragma once
#include <QString>

class Record;
class Table;

// Attachment names and stored copies of a posting's voucher file.

// The type of a file by its name: the text after the last "." of the base
// name (directories are not looked at), cut to 5 characters and upper-cased;
// blank when the base name has no ".".
QString HentFiltype(const QString &name);

// "Vedlegg " + year + "-" + period + "-" + number + the extension of `name`
// (from its last "." to the end, at most 32 characters, case kept); the
// extension is taken from the base name only.
QString LagVedleggsnavn(const QString &aar, const QString &name, int periode, int bilagsnr);

// Result codes of the two copies.
namespace BlobFile {
inline constexpr int Ok = 0;
inline constexpr int NotFound = 2;
inline constexpr int AccessDenied = 5;
inline constexpr int NoName = 36;        // blank name, or an empty file to load
inline constexpr int ReadError = 90;
}

// Copies a disk file into the record's BLOB number `blobNumber` (1 is the
// first BLOB of the record). A failed load leaves the BLOB empty: nothing
// partial is ever kept.
int LoadFileIntoBlob(Record &record, int blobNumber, const QString &fileName);

// Writes BLOB number `blobNumber` of the table's current row to a disk file,
// creating or replacing it through KeptFile (whole or not at all); an empty
// BLOB writes nothing and answers Ok. On failure, failure (when given) holds
// the message naming the file.
int SaveBlobToFile(Table &table, int blobNumber, const QString &fileName, QString *failure = nullptr);

// The field index of BLOB number `blobNumber` of a record, or -1.
int blobField(const Record &record, int blobNumber);
