#pragma once

// Wires the recurring windows into the program: the reminder window for showing scans
// (ValueText::recurReminderHooks) and the item editor (Globals::openers()). Called once
// at start-up.
namespace RecurringWindows {
void registerRecurringWindows();
} // namespace RecurringWindows
