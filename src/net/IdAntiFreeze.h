// Keeps a window responsive while the network layer blocks on its thread: the blocking
// calls let the thread's pending window messages run at the points they choose.
#pragma once
#include "Classes.h"

// At most one exists in a process; the network calls find it themselves.
class TIdAntiFreeze : public TComponent {
public:
    static constexpr const char* ClassName = "TIdAntiFreeze";
    // Throws EIdException when another one exists.
    explicit TIdAntiFreeze(TComponent* owner);
    ~TIdAntiFreeze() override;

    bool Active = true;
    // True: each time, all pending messages run; false: one at most.
    bool ApplicationHasPriority = true;
    // True: messages run after a wait that ended without data and after a block received,
    // never after sending.
    bool OnlyWhenIdle = true;
    // The longest slice of a wait for incoming data, in milliseconds.
    int IdleTimeOut = 250;

    // Runs the calling thread's pending window messages. A WM_QUIT taken on the way ends
    // the run and is posted again, with its exit code, for the program's own loop.
    void DoProcess();

    // The one instance when it is active and was made on the calling thread; else null.
    static TIdAntiFreeze* ForThisThread();

private:
    unsigned long threadId_;
};
