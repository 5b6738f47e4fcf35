#include "tableerror.h"

namespace TableError {
QString text(int code)
{
    switch (code) {
    case NoError: return QString();
    case FileNotFound: return QStringLiteral("File Not Found");
    case AccessDenied: return QStringLiteral("Access Denied");
    case InvalidFileName: return QStringLiteral("Invalid Filename");
    case RecordHeld: return QStringLiteral("Record Held By Another Station");
    case RecordNotAvailable: return QStringLiteral("Record Not Available");
    case RecordNotFound: return QStringLiteral("Record Not Found");
    case FileNotOpen: return QStringLiteral("File Not Open");
    case BadPrefix: return QStringLiteral("Invalid Table Name");
    case DuplicateKey: return QStringLiteral("Creates Duplicate Key");
    case InvalidRecord: return QStringLiteral("Invalid Record Declaration");
    case InvalidFile: return QStringLiteral("Invalid Data File");
    case FileAlreadyOpen: return QStringLiteral("File Already Open");
    case ValueOutOfRange: return QStringLiteral("Value Out Of Range");
    case InvalidCharacter: return QStringLiteral("Invalid Character");
    case ConnectionLost: return QStringLiteral("Connection to the database server lost");
    case RecordChanged: return QStringLiteral("Record Changed By Another Station");
    case DriverError: return QStringLiteral("File System Error");
    case TransactionTimeout: return QStringLiteral("Transaction Not Begun In Time");
    default: return QStringLiteral("Error %1").arg(code);
    }
}
}
