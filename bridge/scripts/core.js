// Core of the bridge object: callbacks, invoke and the event dispatch
// function. Every member is a value-only property, so page scripts can call
// these but cannot replace them.
(function () {
    const bridge = window.__VELORA_INTERNALS__;

    function define(target, name, value) {
        Object.defineProperty(target, name, { value });
    }

    // Children first, so that nothing is reachable unfrozen once the root is frozen.
    function deepFreeze(value) {
        if (value !== null && typeof value === "object") {
            for (const key of Reflect.ownKeys(value)) {
                deepFreeze(value[key]);
            }
            Object.freeze(value);
        }
        return value;
    }

    define(bridge, "__VELORA_PATTERN__", deepFreeze(__TEMPLATE_pattern__));

    define(
        bridge,
        "ipc",
        Object.freeze(function ipc(message) {
            bridge.postMessage(message);
        }),
    );

    const callbacks = new Map();

    function convertFileSrc(filePath, protocol = "asset") {
        return protocol + "://localhost/" + encodeURIComponent(filePath);
    }

    // Ids are random 32-bit values and are not checked for collisions: with
    // a handful of pending calls a clash is vanishingly unlikely.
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

    function unregisterCallback(id) {
        callbacks.delete(id);
    }

    function runCallback(id, data) {
        const callback = callbacks.get(id);
        if (callback) {
            callback(data);
        } else {
            console.warn(
                `Velora: no callback with id ${id}. This can happen when the page was ` +
                    "reloaded while the program was still working on a call.",
            );
        }
    }

    // Calls made before `ipc` exists wait in this queue; it is polled every
    // 50 ms and drained in order once `ipc` appears.
    const queued = [];
    let polling = false;

    function drainWhenReady() {
        if (!bridge.ipc) {
            setTimeout(drainWhenReady, 50);
            return;
        }
        polling = false;
        for (const action of queued.splice(0)) {
            action();
        }
    }

    function invoke(cmd, payload = {}, options) {
        return new Promise((resolve, reject) => {
            const callback = transformCallback((result) => {
                resolve(result);
                unregisterCallback(error);
            }, true);
            const error = transformCallback((reason) => {
                reject(reason);
                unregisterCallback(callback);
            }, true);
            const action = () => bridge.ipc({ cmd, callback, error, payload, options });
            if (bridge.ipc) {
                action();
                return;
            }
            queued.push(action);
            if (!polling) {
                polling = true;
                setTimeout(drainWhenReady, 50);
            }
        });
    }

    define(bridge, "convertFileSrc", convertFileSrc);
    define(bridge, "transformCallback", transformCallback);
    define(bridge, "unregisterCallback", unregisterCallback);
    define(bridge, "runCallback", runCallback);
    define(bridge, "callbacks", callbacks);
    define(bridge, "invoke", invoke);

    // Called by the shell's delivery script with the event and the ids of the
    // listeners that should get it. The listener store is written by the
    // shell's recording script; ids the store does not know are skipped.
    define(window, "__internal_unstable_listeners_function_id__", function (eventData, ids) {
        const store = window.__internal_unstable_listeners_object_id__;
        const listeners = store && store[eventData.event];
        if (!listeners) {
            return;
        }
        for (const id of ids) {
            const record = listeners[id];
            if (record) {
                eventData.id = id;
                runCallback(record.handlerId, eventData);
            }
        }
    });
})();
