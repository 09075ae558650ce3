// What the programs print about the files they read, and the standard streams
// they print on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

// Text from a file made safe for a terminal: control characters and bytes that
// are not UTF-8 as \xNN, and anything past `limit`
// characters cut off with "…".
std::string printable(std::string_view text, size_t limit = 200);

// Whether `fd` is a terminal someone types at. On Windows that is a console:
// the C runtime's isatty also says yes for NUL and every other character
// device, where no one answers.
bool isTerminal(int fd);

// "PROGRAM: MESSAGE" and a line end on standard error, the message made safe
// by `printable` as a whole: whatever names, paths and values it quotes, none
// reaches the terminal raw. (Already escaped text passes unchanged.)
void report(const char* program, std::string_view message);

// Running out of memory anywhere, on any thread, ends the program with
// "PROGRAM: out of memory while ACTIVITY", status 1 and no unfinished file
// left behind, in place of an abort.
void endOutOfMemoryCalmly(const char* program);
// What the program is doing, for that message ("playing the show"); a
// string that lives as long as the program.
void setActivity(const char* activity);

// Descriptors 0 to 2 that are closed are opened on /dev/null, so that no file
// the program opens takes their place.
void openClosedStandardDescriptors();

// SIGXFSZ is ignored from here on, so that writes past the file-size limit
// fail as a full disk's do. At exit, standard output is flushed and checked: a write error on it ends the
// program with status 1 and a message on standard error. A reader that went
// away (EPIPE) is no error.
void checkStandardOutputAtExit(const char* program);

// Whether standard input is a terminal (as isTerminal).
bool inputIsTerminal();

// One byte from standard input; from a terminal without echo and without
// waiting for a line end. -1 when none came: `ended` is then set when the
// input has ended (a plain read that failed), not for a terminal read that
// came back empty.
int readInputByte(bool& ended);

// Waits up to `ms` milliseconds for standard input to have a byte, when
// `terminal` says it is a terminal; otherwise (and where a console read
// would block) only sleeps. True when a byte is waiting.
bool waitForInput(bool terminal, int ms);

}  // namespace sys
