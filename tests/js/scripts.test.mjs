// The contract with the shell: which tokens each script holds, and that the
// scripts parse in the form the shell injects them.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, readdirSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { dirname, join } from "node:path";
import vm from "node:vm";
import { createPage, pageApiScript, pluginScripts, readScript } from "./harness.mjs";

const scriptsDir = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "bridge", "scripts");

const expectedTokens = {
    "base.js": [],
    "ipc.js": ["fetch_command", "invoke_key", "os_name"],
    "metadata.js": ["webview_label", "window_label"],
    "core.js": ["pattern"],
    "plugin_dialog.js": [],
    "plugin_path.js": ["path_delimiter", "path_sep"],
    "plugin_event.js": [],
    "plugin_window.js": [],
    "dialog_api.js": [],
    "ipc_shim.js": [],
    "mouse_navigation.js": ["init", "navigate", "type"],
};

test("each script holds exactly its tokens", () => {
    const files = readdirSync(scriptsDir).filter((name) => name.endsWith(".js"));
    assert.deepEqual(files.sort(), Object.keys(expectedTokens).sort());
    for (const [name, tokens] of Object.entries(expectedTokens)) {
        const text = readFileSync(join(scriptsDir, name), "utf8");
        const found = [...new Set([...text.matchAll(/__TEMPLATE_(\w+)__/g)].map((m) => m[1]))].sort();
        assert.deepEqual(found, tokens, name);
    }
    for (const name of readdirSync(join(scriptsDir, "api"))) {
        assert.doesNotMatch(readFileSync(join(scriptsDir, "api", name), "utf8"), /__TEMPLATE_/, name);
    }
});

test("scripts parse as injected: plug-ins as function bodies, the page API as one script", () => {
    for (const name of ["base.js", "ipc.js", "metadata.js", "core.js", "dialog_api.js"]) {
        assert.doesNotThrow(() => new vm.Script(readScript(name)), name);
    }
    for (const name of pluginScripts) {
        assert.doesNotThrow(() => new vm.Script("(function () { " + readScript(name) + " })();"), name);
    }
    assert.doesNotThrow(() => new vm.Script(pageApiScript()));
});

test("a page loads all scripts without a warning or an error and without calling the shell", () => {
    const page = createPage();
    assert.deepEqual(page.console.warn, []);
    assert.deepEqual(page.console.error, []);
    assert.deepEqual(page.fetchCalls, []);
    assert.deepEqual(page.posted, []);
    assert.deepEqual(Object.keys(page.window.__VELORA__).sort(), [
        "app", "core", "dialog", "dpi", "event", "image", "menu", "mocks", "path", "tray", "webview",
        "webviewWindow", "window",
    ]);
});
