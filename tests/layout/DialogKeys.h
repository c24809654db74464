#pragma once
#include <QKeyCombination>
#include <QList>
#include <QString>

// The small windows that finish by keys, each opened over the test's company and its keys
// pressed at the focused widget as a user presses them; each answers with what came of them.
namespace DialogKeys {
QString reminder(const QList<QKeyCombination>& keys, qint64 bank, qint64 expense);
QString passwordPrompt(const QList<QKeyCombination>& keys);
QString setPassword(const QList<QKeyCombination>& keys);
QString selectAccount(const QList<QKeyCombination>& keys);
} // namespace DialogKeys
