// The DOS console: key-waiting test, key read without echo, and printing.
// Text handed to consolePrint is in code page 437 and goes out as UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Interrupt 21h function 0Bh: is a key waiting? Never waits.
bool keyWaiting();
// Interrupt 21h function 08h: reads one key without echo. A waiting key is taken
// first; otherwise the terminal on standard input is read. With nothing left to
// read (no terminal, end of input) the key is Esc.
// A host with a keyboard of its own (a window) is read too, and the terminal
// beside it.
int readKey();
// Whether a key read has met the end of standard input (no terminal, nothing
// more piped in): the key it gave was Esc.
bool keyInputEnded();
// Puts a key into the waiting queue (the PC does this with host input at each
// retrace).
void pushKey(int key);

// Prints text as it stands: never interpreted as a format. In text mode it is
// written to the text screen as well (see textmode.h).
void consolePrint(std::string_view cp437);

// The Unicode code point of a code page 437 character as text (the control
// characters below 32 and 127 stand for themselves).
uint32_t cp437CodePoint(uint8_t ch);
// Code page 437 to UTF-8.
void appendCp437AsUtf8(std::string& out, std::string_view cp437);

void consoleReset();

}  // namespace platform
