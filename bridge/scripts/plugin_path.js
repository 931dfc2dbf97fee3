// The shell wraps this script in its own function scope.
// Path separators of this platform, for the page-API path functions.
Object.defineProperty(window.__VELORA_INTERNALS__.plugins, "path", {
    value: Object.freeze({ sep: __TEMPLATE_path_sep__, delimiter: __TEMPLATE_path_delimiter__ }),
});
