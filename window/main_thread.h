// Running work on the main (window) thread from any thread. Work runs in the order it was
// posted; work posted from the main thread itself runs at once.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>

#include "app/result.h"

namespace velora::main_thread {

// Called once, on the thread that initialised GTK and runs the event loop.
void bind_to_current_thread();
bool is_main_thread();

// Queues work for the main thread. Returns false when the event loop has stopped (the work is
// dropped).
bool post(std::function<void()> work);

// Marks the event loop as stopped: later posts fail instead of waiting for ever.
void shut_down();

// Runs work on the main thread and waits for its value. A failure of the exchange itself (the
// loop has stopped) is "runtime error: " and the reason.
template <class T>
Result<T> call(std::function<T()> work) {
    if (is_main_thread()) return work();
    auto promise = std::make_shared<std::promise<std::optional<T>>>();
    auto future = promise->get_future();
    const bool queued =
        post([promise, work = std::move(work)]() mutable { promise->set_value(work()); });
    if (!queued) return fail("runtime error: the event loop has stopped");
    try {
        auto value = future.get();
        if (value) return std::move(*value);
    } catch (const std::future_error&) {
        // The queued work was dropped unrun: the loop stopped while we waited.
    }
    return fail("runtime error: the event loop has stopped");
}

}  // namespace velora::main_thread
