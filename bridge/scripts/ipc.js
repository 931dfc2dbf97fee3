// Sending side of the bridge: turns one call into a POST to the "ipc" scheme,
// or, once that scheme has failed in this page, into a message for the "ipc"
// script message handler.
//
// The invoke key lives in a constant of this closure only. Functions reachable
// from the page name it but never contain it, so printing them (toString) does
// not reveal it.
(function () {
    const __VELORA_INVOKE_KEY__ = __TEMPLATE_invoke_key__;
    // Filled in by the shell along with the key. Neither changes the send
    // path on Linux: the channel-data fetch is an ordinary call here.
    const osName = __TEMPLATE_os_name__;
    const fetchChannelDataCommand = __TEMPLATE_fetch_command__;

    const toIpcKey = "__VELORA_TO_IPC_KEY__";
    let schemeFailed = false;

    function replacer(_key, value) {
        if (value instanceof Map) {
            return Object.fromEntries(value.entries());
        }
        if (value instanceof Uint8Array) {
            return Array.from(value);
        }
        if (value instanceof ArrayBuffer) {
            return Array.from(new Uint8Array(value));
        }
        if (value !== null && typeof value === "object" && typeof value[toIpcKey] === "function") {
            return value[toIpcKey]();
        }
        return value;
    }

    // Buffers and arrays travel as the raw request body; everything else as JSON.
    function processIpcMessage(payload) {
        if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload) || Array.isArray(payload)) {
            return { contentType: "application/octet-stream", data: payload };
        }
        return { contentType: "application/json", data: JSON.stringify(payload, replacer) };
    }

    function readBody(response) {
        const contentType = (response.headers.get("Content-Type") || "").split(",")[0];
        switch (contentType) {
            case "application/json":
                return response.json();
            case "text/plain":
                return response.text();
            default:
                return response.arrayBuffer();
        }
    }

    function sendOverMessageHandler(message) {
        const { cmd, callback, error, payload, options } = message;
        const { data } = processIpcMessage({
            cmd,
            callback,
            error,
            options: { ...options, customProtocolIpcBlocked: schemeFailed },
            payload,
            __VELORA_INVOKE_KEY__,
        });
        window.ipc.postMessage(data);
    }

    function sendOverScheme(message) {
        const { cmd, callback, error, payload, options } = message;
        const { contentType, data } = processIpcMessage(payload);
        const headers = new Headers((options && options.headers) || {});
        headers.set("Content-Type", contentType);
        headers.set("Velora-Callback", callback);
        headers.set("Velora-Error", error);
        headers.set("Velora-Invoke-Key", __VELORA_INVOKE_KEY__);

        fetch("ipc://localhost/" + encodeURIComponent(cmd), { method: "POST", body: data, headers })
            .then((response) => {
                const id = response.headers.get("Velora-Response") === "ok" ? callback : error;
                return readBody(response).then((value) => [id, value]);
            })
            .then(
                ([id, value]) => window.__VELORA_INTERNALS__.runCallback(id, value),
                (reason) => {
                    console.warn(
                        "Velora: the ipc:// scheme request failed, using the message " +
                            "interface (window.ipc.postMessage) for this page from now on.",
                        reason,
                    );
                    schemeFailed = true;
                    sendOverMessageHandler(message);
                },
            );
    }

    function postMessage(message) {
        if (schemeFailed) {
            sendOverMessageHandler(message);
        } else {
            sendOverScheme(message);
        }
    }

    Object.defineProperty(window.__VELORA_INTERNALS__, "postMessage", { value: postMessage });
})();
