// Page-API library, window.__VELORA__.
//
// The files of this folder are concatenated in name order into one script,
// so they share one scope: this file opens the function that builds the
// object and 99-export.js closes it. Each file in between holds one namespace.
//
// Every call reaches the bridge object at call time, not at load time, so the
// library also works in a page outside the shell once mocks (80-mocks.js)
// have put a stand-in bridge object in place.
var __VELORA_PAGE_API__ = (function () {
    "use strict";

    const SERIALIZE_TO_IPC_FN = "__VELORA_TO_IPC_KEY__";

    function internals() {
        const bridge = window.__VELORA_INTERNALS__;
        if (!bridge) {
            throw new Error(
                "window.__VELORA_INTERNALS__ is missing: this page is not running in Velora " +
                    "(outside it, install mocks first)",
            );
        }
        return bridge;
    }

    function invoke(cmd, args = {}, options) {
        return internals().invoke(cmd, args, options);
    }

    function transformCallback(callback, once = false) {
        return internals().transformCallback(callback, once);
    }
