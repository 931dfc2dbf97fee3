
    // ---- mocks ------------------------------------------------------------
    // For tests of a page that runs outside the shell (in a browser or a DOM
    // emulator), where there is no bridge object: mockIPC and mockWindows
    // create a stand-in bridge object whose members they can replace. Inside
    // the shell the bridge members are read-only, so mocking fails there with
    // an error instead of half-working.

    let mockedBridge = null; // the stand-in, when mocks created it
    const mockedNames = new Set();

    function mockMember(name, value) {
        let bridge = window.__VELORA_INTERNALS__;
        if (!bridge) {
            bridge = { plugins: {} };
            mockedBridge = bridge;
            Object.defineProperty(window, "__VELORA_INTERNALS__", {
                value: bridge,
                writable: true,
                configurable: true,
            });
        }
        const existing = Object.getOwnPropertyDescriptor(bridge, name);
        if (existing && !existing.configurable) {
            throw new Error(
                `cannot mock ${name}: the bridge object of the shell is read-only; ` +
                    "mocks are for pages running outside Velora",
            );
        }
        Object.defineProperty(bridge, name, { value, writable: true, configurable: true });
        mockedNames.add(name);
    }

    // Local stand-in for the shell's event commands, used by mockIPC when
    // asked to mock events: listeners are kept here and emits reach them.
    function mockEventCommands() {
        const listeners = new Map(); // event name -> Map(event id -> handler callback id)
        let nextEventId = 0;
        const support = {
            unregisterListener(event, eventId) {
                const forEvent = listeners.get(event);
                const handlerId = forEvent && forEvent.get(eventId);
                if (handlerId !== undefined) {
                    window.__VELORA_INTERNALS__.unregisterCallback(handlerId);
                }
            },
        };
        const handle = (cmd, args) => {
            switch (cmd) {
                case "plugin:event|listen": {
                    const eventId = nextEventId++;
                    if (!listeners.has(args.event)) {
                        listeners.set(args.event, new Map());
                    }
                    listeners.get(args.event).set(eventId, args.handler);
                    return { handled: true, result: eventId };
                }
                case "plugin:event|unlisten":
                    listeners.get(args.event)?.delete(args.eventId);
                    return { handled: true, result: null };
                case "plugin:event|emit":
                case "plugin:event|emit_to": {
                    const forEvent = listeners.get(args.event);
                    for (const [id, handlerId] of forEvent || []) {
                        window.__VELORA_INTERNALS__.runCallback(handlerId, {
                            event: args.event,
                            payload: args.payload === undefined ? null : args.payload,
                            id,
                        });
                    }
                    return { handled: true, result: null };
                }
                default:
                    return { handled: false };
            }
        };
        return { handle, support };
    }

    // Answers every invoke with handler(cmd, args, options). With
    // {shouldMockEvents: true} the event commands are served locally, so
    // listen/emit work without a handler for them.
    function mockIPC(handler, options = {}) {
        const callbacks = new Map();
        function unregisterCallback(id) {
            callbacks.delete(id);
        }
        function transformCallback(callback, once = false) {
            const id = window.crypto.getRandomValues(new Uint32Array(1))[0];
            callbacks.set(id, (data) => {
                if (once) {
                    unregisterCallback(id);
                }
                return callback && callback(data);
            });
            return id;
        }
        function runCallback(id, data) {
            const callback = callbacks.get(id);
            if (callback) {
                callback(data);
            } else {
                console.warn(`Velora mocks: no callback with id ${id}`);
            }
        }
        const eventCommands = options.shouldMockEvents ? mockEventCommands() : null;
        async function invokeMock(cmd, args = {}, invokeOptions) {
            if (eventCommands) {
                const local = eventCommands.handle(cmd, args);
                if (local.handled) {
                    return local.result;
                }
            }
            return handler(cmd, args, invokeOptions);
        }
        mockMember("callbacks", callbacks);
        mockMember("transformCallback", transformCallback);
        mockMember("unregisterCallback", unregisterCallback);
        mockMember("runCallback", runCallback);
        mockMember("invoke", invokeMock);
        if (eventCommands && !window.__VELORA_EVENT_PLUGIN_INTERNALS__) {
            Object.defineProperty(window, "__VELORA_EVENT_PLUGIN_INTERNALS__", {
                value: eventCommands.support,
                writable: true,
                configurable: true,
            });
        }
    }

    // Makes `current` the label of the page's window and web view. Further
    // labels are accepted and ignored: getAllWindows goes through mockIPC.
    function mockWindows(current) {
        mockMember("metadata", {
            currentWindow: { label: current },
            currentWebview: { label: current },
        });
    }

    // Every platform of this program uses the same URL form, so the OS name
    // that callers may pass is ignored.
    function mockConvertFileSrc() {
        mockMember("convertFileSrc", (filePath, protocol = "asset") => {
            return `${protocol}://localhost/${encodeURIComponent(filePath)}`;
        });
    }

    // Removes every mocked member, and the stand-in bridge object when mocks made it.
    function clearMocks() {
        const bridge = window.__VELORA_INTERNALS__;
        if (bridge && mockedBridge === bridge) {
            delete window.__VELORA_INTERNALS__;
            const support = Object.getOwnPropertyDescriptor(window, "__VELORA_EVENT_PLUGIN_INTERNALS__");
            if (support && support.configurable) {
                delete window.__VELORA_EVENT_PLUGIN_INTERNALS__;
            }
        } else if (bridge) {
            for (const name of mockedNames) {
                delete bridge[name];
            }
        }
        mockedBridge = null;
        mockedNames.clear();
    }

    const mocks = Object.freeze({ clearMocks, mockConvertFileSrc, mockIPC, mockWindows });
