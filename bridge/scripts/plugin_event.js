// The shell wraps this script in its own function scope.
// Drops the page callback of one event listener. The listener record itself
// stays in the store: the shell may still deliver to its id until unlisten is
// answered, and the dispatch function then finds no callback and warns.
Object.defineProperty(window, "__VELORA_EVENT_PLUGIN_INTERNALS__", {
    value: Object.freeze({
        unregisterListener(event, eventId) {
            const store = window.__internal_unstable_listeners_object_id__;
            const listeners = store && store[event];
            if (!listeners) {
                return;
            }
            const record = listeners[eventId];
            if (!record) {
                throw new Error(`no listener with id ${eventId} for the event "${event}"`);
            }
            window.__VELORA_INTERNALS__.unregisterCallback(record.handlerId);
        },
    }),
});
