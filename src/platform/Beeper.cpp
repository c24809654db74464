/*
 * Routes beeps to the installed object, which stays the caller's, or else to g_systemBeeper.
 */
#include "platform/Beeper.h"
#include <QApplication>

namespace {
Beeper g_systemBeeper;
Beeper* g_beeper = nullptr;
}

void Beeper::doBeep() { QApplication::beep(); }
Beeper& Beeper::instance() { return g_beeper ? *g_beeper : g_systemBeeper; }
void Beeper::install(Beeper* beeper) { g_beeper = beeper; }
