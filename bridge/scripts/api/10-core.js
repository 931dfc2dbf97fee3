
    // ---- core -------------------------------------------------------------

    function convertFileSrc(filePath, protocol = "asset") {
        return internals().convertFileSrc(filePath, protocol);
    }

    function isVelora() {
        return !!window.isVelora;
    }

    // A stream of messages from the shell to one page callback. The shell
    // numbers its messages; small ones are evaluated at once while large ones
    // are fetched first, so they can arrive out of order and are put back in
    // order here. The end marker carries the number of messages sent.
    class Channel {
        #onmessage = () => {};
        #nextIndex = 0;
        #early = new Map();
        #endIndex = undefined;

        constructor(onmessage) {
            this.id = transformCallback((response) => this.#receive(response));
            if (onmessage) {
                this.#onmessage = onmessage;
            }
        }

        #receive(response) {
            const index = response.index;
            if ("end" in response) {
                if (index === this.#nextIndex) {
                    this.#close();
                } else {
                    this.#endIndex = index;
                }
                return;
            }
            if (index !== this.#nextIndex) {
                this.#early.set(index, response.message);
                return;
            }
            this.#onmessage(response.message);
            this.#nextIndex += 1;
            while (this.#early.has(this.#nextIndex)) {
                const message = this.#early.get(this.#nextIndex);
                this.#early.delete(this.#nextIndex);
                this.#onmessage(message);
                this.#nextIndex += 1;
            }
            if (this.#nextIndex === this.#endIndex) {
                this.#close();
            }
        }

        #close() {
            internals().unregisterCallback(this.id);
        }

        set onmessage(handler) {
            this.#onmessage = handler;
        }

        get onmessage() {
            return this.#onmessage;
        }

        [SERIALIZE_TO_IPC_FN]() {
            return `__CHANNEL__:${this.id}`;
        }

        toJSON() {
            return this[SERIALIZE_TO_IPC_FN]();
        }
    }

    // A shell-side object (image, menu item...) known to the page by its id.
    class Resource {
        #rid;

        constructor(rid) {
            this.#rid = rid;
        }

        get rid() {
            return this.#rid;
        }

        async close() {
            return invoke("plugin:resources|close", { rid: this.rid });
        }
    }

    class PluginListener {
        constructor(plugin, event, channelId) {
            this.plugin = plugin;
            this.event = event;
            this.channelId = channelId;
        }

        async unregister() {
            return invoke(`plugin:${this.plugin}|remove_listener`, {
                event: this.event,
                channelId: this.channelId,
            });
        }
    }

    async function addPluginListener(plugin, event, callback) {
        const handler = new Channel(callback);
        await invoke(`plugin:${plugin}|register_listener`, { event, handler });
        return new PluginListener(plugin, event, handler.id);
    }

    async function checkPermissions(plugin) {
        return invoke(`plugin:${plugin}|check_permissions`);
    }

    async function requestPermissions(plugin) {
        return invoke(`plugin:${plugin}|request_permissions`);
    }

    const core = Object.freeze({
        SERIALIZE_TO_IPC_FN,
        Channel,
        PluginListener,
        Resource,
        addPluginListener,
        checkPermissions,
        convertFileSrc,
        invoke,
        isVelora,
        requestPermissions,
        transformCallback,
    });
