// Qt draws large fills, and scales and converts large pictures, in pieces
// on its global thread pool, and the drawing thread waits until every piece
// has run. A pool thread that cannot be created (a process limit, a crowded
// PC) leaves its piece unrun and that wait without end: the window thread
// hangs, and with it the stop signals it serves. Qt says no more than a
// warning, and a pool left so waits for that thread when it is destroyed.
// So each program makes the pool's threads before anything is drawn and
// keeps them for its life: no later drawing needs a new thread.
#pragma once

#include <string>

class QThreadPool;

namespace qx::ui {

// One thread is enough for the station's and the utility's windows, and
// leaves every other thread the process may have to the drives.
inline constexpr int kKeptPoolThreads = 1;
// How long a started thread may take to run its first piece.
inline constexpr int kPoolThreadWaitMs = 10000;

// Makes count threads in pool and keeps them for the pool's life. False,
// with why, when one did not start: that pool must not be used, nor
// destroyed (it would wait for the thread that never came).
bool KeepPoolThreads(QThreadPool& pool, int count, int waitMs, std::string* why);

// KeepPoolThreads on Qt's global pool, before the application object is
// made. Where it fails, the program's line (program: the program's name) is
// written to standard error and the trace, and the program ends at once
// with exitCode: a box cannot be drawn, and the normal exit would wait on
// the pool for ever.
void KeepQtPoolThreadsOrExit(const char* program, int exitCode);

}  // namespace qx::ui
