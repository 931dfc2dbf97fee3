#include "app/task_runtime.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace velora {
namespace {

class TaskPool {
  public:
    explicit TaskPool(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            // Workers live as long as the process; they are never joined.
            std::thread([this] { work(); }).detach();
        }
    }

    void push(std::function<void()> task) {
        {
            std::lock_guard lock(m_mutex);
            m_tasks.push_back(std::move(task));
        }
        m_ready.notify_one();
    }

  private:
    void work() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(m_mutex);
                m_ready.wait(lock, [this] { return !m_tasks.empty(); });
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::deque<std::function<void()>> m_tasks;
};

}  // namespace

void spawn_task(std::function<void()> task) {
    // Deliberately leaked: worker threads may still be running when static objects are torn
    // down at exit.
    static auto* pool = new TaskPool(4);
    pool->push(std::move(task));
}

}  // namespace velora
