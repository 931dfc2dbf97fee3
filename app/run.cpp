// Start-up: assembles the shell in a fixed order and runs the event loop.
#include "app/run.h"

#include <gtk/gtk.h>
#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "app/app_context.h"
#include "bridge/embedded_scripts.h"
#include "bridge/invoke_key.h"
#include "window/builtin_plugins.h"
#include "window/main_thread.h"
#include "window/main_window.h"
#include "window/shell.h"

namespace velora {
namespace {

constexpr int kStartUpFailure = 101;
constexpr std::size_t kConfigStackSize = 8 * 1024 * 1024;

struct ConfigJob {
    std::optional<Result<AppContext>> result;
};

void* build_config(void* data) {
    pthread_setname_np(pthread_self(), "gen-config");
    auto* job = static_cast<ConfigJob*>(data);
    job->result.emplace(buildAppContext(AssetTable{}));
    return nullptr;
}

// Builds the configuration on a worker thread with a large stack, waiting for it.
Result<AppContext> build_config_on_worker() {
    ConfigJob job;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kConfigStackSize);
    pthread_t worker;
    const int error = pthread_create(&worker, &attributes, build_config, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        return fail("unable to create thread with 8MiB stack: " +
                    std::string(std::strerror(error)));
    }
    pthread_join(worker, nullptr);
    if (!job.result || !job.result->ok()) {
        return fail("the generated configuration failed during its creation");
    }
    return std::move(*job.result).value();
}

int start_up_failure(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return kStartUpFailure;
}

}  // namespace

int run(int argc, char** argv) {
    // The shell builder, with this run's invoke key.
    Shell shell(make_invoke_key());
    // The dialog plug-in, the only one the program adds itself.
    shell.add_plugin(make_dialog_plugin(shell));
    // The program's own commands.
    shell.set_dispatcher(make_command_dispatcher(shell));

    // The fixed configuration, built on a worker thread.
    auto context = build_config_on_worker();
    if (!context) return start_up_failure(context.error());

    // GTK, with the process's command line: GTK's options work, others are ignored.
    if (!gtk_init_check(&argc, &argv)) {
        const char* display = gdk_get_display_arg_name();
        return start_up_failure(
            std::string("Failed to initialize gtk backend!: cannot open display: ") +
            (display != nullptr ? display : ""));
    }
    main_thread::bind_to_current_thread();

    // No application id: every launch is its own process.
    GtkApplication* application = gtk_application_new(nullptr, GApplicationFlags(0));
    GError* error = nullptr;
    if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
        std::string message = "Failed to initialize gtk backend!";
        if (error != nullptr) {
            message += ": " + std::string(error->message);
            g_error_free(error);
        }
        g_object_unref(application);
        return start_up_failure(message);
    }
    shell.set_application(application);

    shell.set_context(std::move(context).value());
    // The built-in plug-ins, in order, then the channel plug-in; then every plug-in set up in
    // list order (the dialog plug-in's service becomes available here).
    auto set_up = register_builtin_plugins(shell);
    if (set_up) set_up = shell.set_up_plugins();
    if (!set_up) {
        g_object_unref(application);
        return start_up_failure("Erreur au d\u00e9marrage de Velora: " + set_up.error());
    }

    // The event loop; the configured windows open as it starts.
    WebContexts contexts;
    struct Activation {
        Shell* shell;
        WebContexts* contexts;
    } activation{&shell, &contexts};
    g_signal_connect(application, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                         auto* a = static_cast<Activation*>(data);
                         for (const auto& settings : a->shell->context().config.windows) {
                             if (!settings.create) continue;
                             auto opened =
                                 open_configured_window(*a->shell, *a->contexts, settings);
                             if (!opened) {
                                 a->shell->fail_start_up("Failed to setup app: " + opened.error());
                                 return;
                             }
                         }
                     }),
                     &activation);
    const int status = g_application_run(G_APPLICATION(application), 0, nullptr);

    // The loop has ended: nothing is posted to it any more.
    main_thread::shut_down();
    g_object_unref(application);
    return shell.exit_status() != 0 ? shell.exit_status() : status;
}

}  // namespace velora
