// Running a command as an asynchronous task whose GTK work happens on the main thread.
#pragma once

#include <functional>

#include "app/result.h"
#include "app/task_runtime.h"
#include "bridge/command.h"
#include "window/main_thread.h"

namespace velora {

// Answers the call from a task: `work` runs on the main thread, its value resolves the call and
// its failure text rejects it; a failed exchange with the main thread rejects with
// "runtime error: ...".
inline void answer_from_main_thread(const CommandInvocation& call,
                                    std::function<Result<Json>()> work) {
    spawn_task([resolver = call.resolver, work = std::move(work)]() mutable {
        auto outcome = main_thread::call<Result<Json>>(std::move(work));
        if (!outcome) return resolver.reject(outcome.error());
        if (!outcome->ok()) return resolver.reject(outcome->error());
        resolver.resolve(outcome->value());
    });
}

}  // namespace velora
