
    // ---- webview and webviewWindow ----------------------------------------

    // Web-view commands that take only the label.
    const webviewLabelCommands = [
        ["position", "webview_position", (p) => new PhysicalPosition(p)],
        ["size", "webview_size", (s) => new PhysicalSize(s)],
        ["close", "webview_close"],
        ["show", "webview_show"],
        ["hide", "webview_hide"],
        ["setFocus", "set_webview_focus"],
        ["clearAllBrowsingData", "clear_all_browsing_data"],
        ["print", "print"],
    ];

    // Web-view commands that take the label and one value.
    const webviewValueCommands = [
        ["setSize", "set_webview_size", asSize],
        ["setPosition", "set_webview_position", asPosition],
        ["setZoom", "set_webview_zoom"],
        ["setBackgroundColor", "set_webview_background_color"],
        ["setAutoResize", "set_webview_auto_resize"],
    ];

    class Webview extends LabelledEventSource {
        constructor(label, windowLabel = label) {
            super(label);
            this.windowLabel = windowLabel;
            this.window = new Window(windowLabel);
        }

        static getCurrent() {
            return getCurrentWebview();
        }

        static getAll() {
            return getAllWebviews();
        }

        get listenerTarget() {
            return { kind: "Webview", label: this.label };
        }

        async reparent(window) {
            return invoke("plugin:webview|reparent", {
                label: this.label,
                window: typeof window === "string" ? window : window.label,
            });
        }

        async onDragDropEvent(handler) {
            return Window.prototype.onDragDropEvent.call(this, handler);
        }
    }

    for (const [name, command, convert] of webviewLabelCommands) {
        Webview.prototype[name] = async function () {
            const result = await invoke(`plugin:webview|${command}`, { label: this.label });
            return convert ? convert(result) : result;
        };
    }

    for (const [name, command, convert] of webviewValueCommands) {
        Webview.prototype[name] = async function (value) {
            return invoke(`plugin:webview|${command}`, {
                label: this.label,
                value: convert ? convert(value) : value,
            });
        };
    }

    function getCurrentWebview() {
        const { currentWindow, currentWebview } = internals().metadata;
        return new Webview(currentWebview.label, currentWindow.label);
    }

    // Each entry of the reply is {label, windowLabel}.
    async function getAllWebviews() {
        const entries = await invoke("plugin:webview|get_all_webviews");
        return entries.map((entry) => new Webview(entry.label, entry.windowLabel));
    }

    // A window and the web view that fills it, under one label. Window
    // methods win where both have one (close, show, setSize...).
    class WebviewWindow extends Window {
        static getCurrent() {
            return getCurrentWebviewWindow();
        }

        static getAll() {
            return getAllWebviewWindows();
        }

        get listenerTarget() {
            return { kind: "WebviewWindow", label: this.label };
        }
    }

    for (const name of Object.getOwnPropertyNames(Webview.prototype)) {
        if (!(name in WebviewWindow.prototype)) {
            Object.defineProperty(
                WebviewWindow.prototype,
                name,
                Object.getOwnPropertyDescriptor(Webview.prototype, name),
            );
        }
    }

    function getCurrentWebviewWindow() {
        const { currentWindow, currentWebview } = internals().metadata;
        if (currentWindow.label !== currentWebview.label) {
            throw new Error("the current web view does not fill a window of its own");
        }
        return new WebviewWindow(currentWebview.label);
    }

    async function getAllWebviewWindows() {
        const entries = await invoke("plugin:webview|get_all_webviews");
        return entries
            .filter((entry) => entry.label === entry.windowLabel)
            .map((entry) => new WebviewWindow(entry.label));
    }

    const webview = Object.freeze({ Webview, getAllWebviews, getCurrentWebview });
    const webviewWindow = Object.freeze({
        WebviewWindow,
        getAllWebviewWindows,
        getCurrentWebviewWindow,
    });
