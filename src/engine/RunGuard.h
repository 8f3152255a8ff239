#pragma once

#include "engine/RunEngine.h"

namespace quillon {

// The single-run guard: isRunning is true for exactly as long as one of these
// lives, whichever way the operation ends (a destroyed frame included).
class RunEngine::RunGuard {
public:
    explicit RunGuard(RunEngine& engine)
        : engine_(engine) {
        engine_.setIsRunning(true);
    }
    ~RunGuard() { engine_.setIsRunning(false); }
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

private:
    RunEngine& engine_;
};

} // namespace quillon
