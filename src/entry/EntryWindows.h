#pragma once
// Sets the openers of the transaction window (Globals::openers()).
void registerEntryWindows();
