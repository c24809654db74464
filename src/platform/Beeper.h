#pragma once

// The system beep. Windows call Beeper::beep() instead of QApplication::beep(),
// so tests can count the beeps an invalid keystroke or a locked command gives.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void doBeep();

    static void beep() { instance().doBeep(); }
    static Beeper& instance();
    static void install(Beeper* beeper);
};

class CountingBeeper : public Beeper {
public:
    void doBeep() override { ++count; }
    int count = 0;
};
