// Labels of the window and web view that hold this page.
Object.defineProperty(window.__VELORA_INTERNALS__, "metadata", {
    value: {
        currentWindow: { label: __TEMPLATE_window_label__ },
        currentWebview: { label: __TEMPLATE_webview_label__ },
    },
});
