#pragma once
#include <QString>

// The stored form of the company-file password (LoginInfo.PWS): a password record
//   "qmpw$pbkdf2-sha256$<iterations>$<salt, base64>$<hash, base64>"
// made with PBKDF2-HMAC-SHA256 over the case-folded password and a random salt. A stored
// value without the marker is a password written in clear by earlier versions.
namespace PasswordHash {

// Iterations of new records.
constexpr int DefaultIterations = 120000;

// A new password record of `password` (case-folded, not trimmed) with a fresh random salt.
QString makeRecord(const QString& password, int iterations = DefaultIterations);

// True when the stored value is a password record (as opposed to a clear password).
bool isRecord(const QString& stored);

// True when the typed text matches the stored value: for a record, the hash of the
// case-folded text equals the record's; for a clear value, the texts are equal without
// regard to letter case. A record that cannot be read matches nothing. An empty stored
// value matches nothing.
bool verify(const QString& typed, const QString& stored);

} // namespace PasswordHash
