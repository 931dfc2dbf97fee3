
    // ---- event ------------------------------------------------------------

    // Names of the events the shell raises itself.
    const VeloraEvent = Object.freeze({
        WINDOW_RESIZED: "velora://resize",
        WINDOW_MOVED: "velora://move",
        WINDOW_CLOSE_REQUESTED: "velora://close-requested",
        WINDOW_DESTROYED: "velora://destroyed",
        WINDOW_FOCUS: "velora://focus",
        WINDOW_BLUR: "velora://blur",
        WINDOW_SCALE_FACTOR_CHANGED: "velora://scale-change",
        WINDOW_THEME_CHANGED: "velora://theme-changed",
        WINDOW_CREATED: "velora://window-created",
        WEBVIEW_CREATED: "velora://webview-created",
        DRAG_ENTER: "velora://drag-enter",
        DRAG_OVER: "velora://drag-over",
        DRAG_DROP: "velora://drag-drop",
        DRAG_LEAVE: "velora://drag-leave",
    });

    // A label alone means "anything with this label".
    function eventTarget(target) {
        if (typeof target === "string") {
            return { kind: "AnyLabel", label: target };
        }
        if (target !== null && typeof target === "object") {
            return target;
        }
        return { kind: "Any" };
    }

    // The page callback goes first, so that an event already on its way finds
    // no callback; the shell forgets the listener when unlisten is answered.
    async function unlistenEvent(event, eventId) {
        const support = window.__VELORA_EVENT_PLUGIN_INTERNALS__;
        if (support) {
            support.unregisterListener(event, eventId);
        }
        return invoke("plugin:event|unlisten", { event, eventId });
    }

    async function listen(event, handler, options) {
        const eventId = await invoke("plugin:event|listen", {
            event,
            target: eventTarget(options && options.target),
            handler: transformCallback(handler),
        });
        return async () => unlistenEvent(event, eventId);
    }

    async function once(event, handler, options) {
        return listen(
            event,
            (eventData) => {
                unlistenEvent(event, eventData.id).catch(() => {});
                handler(eventData);
            },
            options,
        );
    }

    async function emit(event, payload) {
        return invoke("plugin:event|emit", { event, payload });
    }

    async function emitTo(target, event, payload) {
        return invoke("plugin:event|emit_to", { target: eventTarget(target), event, payload });
    }

    // Events as seen from a labelled window or web view: its listeners use the target the
    // subclass names in `listenerTarget`.
    class LabelledEventSource {
        constructor(label) {
            this.label = label;
        }

        async listen(event, handler) {
            return listen(event, handler, { target: this.listenerTarget });
        }

        async once(event, handler) {
            return once(event, handler, { target: this.listenerTarget });
        }

        async emit(event, payload) {
            return emit(event, payload);
        }

        async emitTo(target, event, payload) {
            return emitTo(target, event, payload);
        }
    }

    const event = Object.freeze({ VeloraEvent, emit, emitTo, listen, once });
