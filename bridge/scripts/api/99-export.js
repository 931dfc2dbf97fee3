
    return {
        app,
        core,
        dpi,
        event,
        image,
        menu,
        mocks,
        path,
        tray,
        webview,
        webviewWindow,
        window: windowApi,
    };
})();

Object.defineProperty(window, "__VELORA__", { value: __VELORA_PAGE_API__ });
