#pragma once
#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

// The "Admin" option's access code of the day. It is derived from the date
// and a secret site key, so that nobody who has only the program can make
// it: the first 20 hexadecimal digits (upper case) of HMAC-SHA256 over the
// date written YYYY-MM-DD, keyed with the contents of the key file beside
// the shared settings file (surrounding white space removed). The key file
// is made by the administrator and readable by administrators only;
// without it the option is refused.
namespace AdminAccess {

inline constexpr const char *KeyFileName = "Pollendravikt.key";

// STARTKATALOG + "/Pollendravikt.key".
QString keyFilePath();

// The key held in path; nothing when the file is missing, cannot be read or
// holds only white space, and then problem (if given) gets the message
// that refuses the option and says which of these it was.
std::optional<QByteArray> readKey(const QString &path, QString *problem = nullptr);

// The code for date under key.
QString code(const QByteArray &key, const QDate &date);

} // namespace AdminAccess
