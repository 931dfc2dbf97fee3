
    // ---- app --------------------------------------------------------------

    const BundleType = Object.freeze({
        Deb: "deb",
        Rpm: "rpm",
        AppImage: "appimage",
        Msi: "msi",
        Nsis: "nsis",
        App: "app",
        Dmg: "dmg",
    });

    const app = Object.freeze({
        BundleType,
        getName: async () => invoke("plugin:app|name"),
        getVersion: async () => invoke("plugin:app|version"),
        getIdentifier: async () => invoke("plugin:app|identifier"),
        getShellVersion: async () => invoke("plugin:app|shell_version"),
        getBundleType: async () => invoke("plugin:app|bundle_type"),
        supportsMultipleWindows: async () => invoke("plugin:app|supports_multiple_windows"),
        show: async () => invoke("plugin:app|app_show"),
        hide: async () => invoke("plugin:app|app_hide"),
        setTheme: async (theme) => invoke("plugin:app|set_app_theme", { theme }),
        setDockVisibility: async (visible) => invoke("plugin:app|set_dock_visibility", { visible }),
        defaultWindowIcon: async () => {
            const rid = await invoke("plugin:app|default_window_icon");
            return rid == null ? null : new Image(rid);
        },
        fetchDataStoreIdentifiers: async () => invoke("plugin:app|fetch_data_store_identifiers"),
        removeDataStore: async (uuid) => invoke("plugin:app|remove_data_store", { uuid }),
    });
