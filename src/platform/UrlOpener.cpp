/*
 * Hands URLs to QDesktopServices through a built-in opener unless install() has put another in its
 * place.
 */
#include "platform/UrlOpener.h"
#include <QDesktopServices>

namespace {
UrlOpener g_systemOpener;
UrlOpener* g_opener = nullptr;
}

bool UrlOpener::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }
UrlOpener& UrlOpener::instance() { return g_opener ? *g_opener : g_systemOpener; }
void UrlOpener::install(UrlOpener* opener) { g_opener = opener; }
