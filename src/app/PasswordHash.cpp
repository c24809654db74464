/*
 * Turns a password into a self-describing text record and later checks typed text against it.
 * makeRecord and verify both go through derive, so case folding, digest and hash length stay equal
 * on both sides. The iteration count and salt travel inside the record, so verify repeats the
 * derivation with the values the record was made with, even after the default count changes.
 */
#include "app/PasswordHash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace PasswordHash {

namespace {
const QString kMarker = QStringLiteral("qmpw$pbkdf2-sha256$");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// Caps the work one stored record can demand of verify. makeRecord does not check it, so callers
// keep their count between 1 and this.
constexpr int kMaxIterations = 10'000'000;

QByteArray derive(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toCaseFolded().toUtf8(), salt,
                                              iterations, kHashBytes);
}

// Compares in time independent of where the first difference lies.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of every byte pair; it stays 0 only when all pairs match.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QString makeRecord(const QString& password, int iterations)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator* rng = QRandomGenerator::system();
    for (int i = 0; i < kSaltBytes; ++i)
        salt[i] = static_cast<char>(rng->bounded(256));
    const QByteArray hash = derive(password, salt, iterations);
    return kMarker + QString::number(iterations) + QLatin1Char('$') + QString::fromLatin1(salt.toBase64()) +
           QLatin1Char('$') + QString::fromLatin1(hash.toBase64());
}

bool isRecord(const QString& stored) { return stored.startsWith(kMarker); }

bool verify(const QString& typed, const QString& stored)
{
    if (stored.isEmpty())
        return false;
    if (!isRecord(stored))
        return typed.compare(stored, Qt::CaseInsensitive) == 0;
    // Base64 has no '$', so the rest splits cleanly: "120000$salt$hash" gives exactly three parts.
    const QStringList parts = stored.mid(kMarker.size()).split(QLatin1Char('$'));
    if (parts.size() != 3)
        return false;
    bool ok = false;
    const int iterations = parts[0].toInt(&ok);
    if (!ok || iterations < 1 || iterations > kMaxIterations)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[1].toLatin1());
    const QByteArray expected = QByteArray::fromBase64(parts[2].toLatin1());
    if (salt.isEmpty() || expected.size() != kHashBytes)
        return false;
    return sameBytes(derive(typed, salt, iterations), expected);
}

} // namespace PasswordHash
