#include "window/main_thread.h"

#include <glib.h>

#include <deque>
#include <mutex>
#include <thread>

namespace velora::main_thread {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> work;
    bool drain_scheduled = false;
    bool stopped = false;
    std::thread::id owner;
};

Queue& queue() {
    static auto* instance = new Queue();  // outlives every thread that may post
    return *instance;
}

gboolean drain(gpointer) {
    auto& q = queue();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(q.mutex);
        batch.swap(q.work);
        q.drain_scheduled = false;
    }
    for (auto& work : batch) work();
    return G_SOURCE_REMOVE;
}

}  // namespace

void bind_to_current_thread() {
    queue().owner = std::this_thread::get_id();
}

bool is_main_thread() {
    return queue().owner == std::this_thread::get_id();
}

bool post(std::function<void()> work) {
    auto& q = queue();
    if (is_main_thread()) {
        work();
        return true;
    }
    std::lock_guard lock(q.mutex);
    if (q.stopped) return false;
    q.work.push_back(std::move(work));
    if (!q.drain_scheduled) {
        q.drain_scheduled = true;
        // One idle source drains the whole queue in order; attaching it wakes the main context.
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, drain, nullptr, nullptr);
        g_source_attach(source, nullptr);
        g_source_unref(source);
    }
    return true;
}

void shut_down() {
    auto& q = queue();
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(q.mutex);
        q.stopped = true;
        dropped.swap(q.work);
    }
    // Destroying the queued work breaks the promises of callers still waiting, which then
    // report the stopped loop.
}

}  // namespace velora::main_thread
