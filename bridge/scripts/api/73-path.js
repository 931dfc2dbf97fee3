
    // ---- path -------------------------------------------------------------

    // Numbered as the shell's resolve_directory command expects them.
    const BaseDirectory = Object.freeze({
        Audio: 1,
        Cache: 2,
        Config: 3,
        Data: 4,
        LocalData: 5,
        Document: 6,
        Download: 7,
        Picture: 8,
        Public: 9,
        Video: 10,
        Resource: 11,
        Temp: 12,
        AppConfig: 13,
        AppData: 14,
        AppLocalData: 15,
        AppCache: 16,
        AppLog: 17,
        Desktop: 18,
        Executable: 19,
        Font: 20,
        Home: 21,
        Runtime: 22,
        Template: 23,
    });

    const resolveDirectory = (directory, path) =>
        invoke("plugin:path|resolve_directory", path === undefined ? { directory } : { directory, path });

    // appDataDir(), homeDir()...: one function per base directory.
    const directoryFunctions = {};
    for (const name of Object.keys(BaseDirectory)) {
        const functionName = name[0].toLowerCase() + name.slice(1) + "Dir";
        directoryFunctions[functionName] = async () => resolveDirectory(BaseDirectory[name]);
    }

    const path = Object.freeze({
        BaseDirectory,
        ...directoryFunctions,
        resolveResource: async (resourcePath) => resolveDirectory(BaseDirectory.Resource, resourcePath),
        sep: () => internals().plugins.path.sep,
        delimiter: () => internals().plugins.path.delimiter,
        join: async (...paths) => invoke("plugin:path|join", { paths }),
        resolve: async (...paths) => invoke("plugin:path|resolve", { paths }),
        normalize: async (path) => invoke("plugin:path|normalize", { path }),
        dirname: async (path) => invoke("plugin:path|dirname", { path }),
        extname: async (path) => invoke("plugin:path|extname", { path }),
        basename: async (path, ext) =>
            invoke("plugin:path|basename", ext === undefined ? { path } : { path, ext }),
        isAbsolute: async (path) => invoke("plugin:path|is_absolute", { path }),
    });
