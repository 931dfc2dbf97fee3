// Small RAII helpers for GLib objects and signal handlers.
#pragma once

#include <glib-object.h>

#include <utility>

namespace velora {

// Owns one reference to a GObject.
template <class T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    explicit GObjectPtr(T* adopted) : m_ptr(adopted) {}  // takes over a (transfer full) ref
    static GObjectPtr ref(T* borrowed) {
        if (borrowed != nullptr) g_object_ref(borrowed);
        return GObjectPtr(borrowed);
    }
    GObjectPtr(const GObjectPtr& other) : m_ptr(other.m_ptr) {
        if (m_ptr != nullptr) g_object_ref(m_ptr);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(m_ptr, other.m_ptr);
        return *this;
    }
    ~GObjectPtr() {
        if (m_ptr != nullptr) g_object_unref(m_ptr);
    }

    T* get() const { return m_ptr; }
    T* operator->() const { return m_ptr; }
    explicit operator bool() const { return m_ptr != nullptr; }

  private:
    T* m_ptr = nullptr;
};

// Connects a signal to a C++ callable that lives as long as the connection. The callable's
// signature must match the signal's (without the trailing user-data pointer).
template <class Instance, class Return, class... Args, class Fn>
gulong connect_signal(Instance* instance, const char* signal, Fn&& fn) {
    using Callable = std::decay_t<Fn>;
    auto* stored = new Callable(std::forward<Fn>(fn));
    auto trampoline = +[](Args... args, gpointer data) -> Return {
        return (*static_cast<Callable*>(data))(args...);
    };
    return g_signal_connect_data(
        instance, signal, G_CALLBACK(trampoline), stored,
        [](gpointer data, GClosure*) { delete static_cast<Callable*>(data); }, GConnectFlags(0));
}

}  // namespace velora
