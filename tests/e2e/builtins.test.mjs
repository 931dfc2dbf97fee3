// The built-in commands the editor page may call: window and web-view state, maximising, monitors,
// the program's identity, images, paths, and the packaging marker.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { copyFileSync, mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { PROGRAM, launch, page, removeTree, useDesktop, x } from "./lib/harness.mjs";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "..", "..");
let host;
let screen;
let folder;

useDesktop((desktop) => ({ host, screen } = desktop));
before(() => {
    folder = mkdtempSync(join(tmpdir(), "velora-builtins-"));
});
after(() => {
    removeTree(folder);
});

// Runs `body` (an async function body with `invoke`, `settle` and `raw`, the JSON text of the
// last reply to a command) in the editor page of one launch and returns what it returns.
async function inEditorPage(body, launchOptions = {}) {
    host.clearReports();
    host.page("/velora.php", page(`<script>
        const invoke = window.__VELORA_INTERNALS__.invoke;
        const settle = (promise) => promise.then((value) => ({ ok: value }), (error) => ({ error }));
        const replies = {};
        const pageFetch = window.fetch;
        window.fetch = async (url, init) => {
            const response = await pageFetch(url, init);
            const prefix = "ipc://localhost/";
            if (String(url).startsWith(prefix)) {
                replies[decodeURIComponent(String(url).slice(prefix.length))] = await response.clone().text();
            }
            return response;
        };
        const raw = (cmd) => replies[cmd];
        const pause = () => new Promise((done) => setTimeout(done, 50));
        (async () => { ${body} })().then(
            (value) => report("result", { value }),
            (error) => report("result", { thrown: String(error && error.stack || error) }));
    </script>`));
    const app = launch({ display: screen.display, ...launchOptions });
    try {
        const result = await host.waitForReport("result", { timeout: 30000 });
        assert.equal(result.thrown, undefined, result.thrown);
        return result.value;
    } finally {
        await app.stop();
    }
}

test("window and web-view getters answer for the calling window, in physical pixels", async () => {
    const home = mkdtempSync(join(folder, "home-"));
    mkdirSync(join(home, ".config"), { recursive: true });
    writeFileSync(join(home, ".config", "user-dirs.dirs"), 'XDG_DOCUMENTS_DIR="$HOME/Documents"\n');
    await x(screen.display, "xdotool", ["mousemove", "100", "200"]);
    const getters = ["inner_size", "outer_size", "inner_position", "outer_position", "scale_factor",
        "title", "theme", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
        "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled",
        "is_always_on_top", "current_monitor"];
    const value = await inEditorPage(`
        const byLabel = {};
        for (const getter of ${JSON.stringify(getters)}) {
            const command = "plugin:window|" + getter;
            byLabel[getter] = {
                none: await settle(invoke(command)),
                empty: await settle(invoke(command, { label: "" })),
                main: await settle(invoke(command, { label: "main" })),
                other: await settle(invoke(command, { label: "elsewhere" })),
            };
        }
        const sizeOf = async () => (await invoke("plugin:window|inner_size"));
        const waitForSize = async (test) => {
            for (let i = 0; i < 200; i++) {
                const size = await sizeOf();
                if (test(size)) return size;
                await pause();
            }
            return { timedOut: await sizeOf() };
        };
        const toggle = await settle(invoke("plugin:window|internal_toggle_maximize"));
        const maximised = await waitForSize((s) => s.width !== 1280);
        const isMaximised = await invoke("plugin:window|is_maximized");
        await invoke("plugin:window|internal_toggle_maximize");
        const restored = await waitForSize((s) => s.width === 1280 && s.height === 800);
        const isMaximisedAfter = await invoke("plugin:window|is_maximized");

        await invoke("plugin:window|scale_factor");
        const scaleText = raw("plugin:window|scale_factor");
        const monitors = await invoke("plugin:window|available_monitors");
        const cursor = await settle(invoke("plugin:window|cursor_position"));
        const image = await invoke("plugin:image|new", { rgba: [1, 2, 3, 4], width: 1, height: 1 });
        const imageSize = await settle(invoke("plugin:image|size", { rid: image }));
        const closed = await settle(invoke("plugin:resources|close", { rid: image }));
        const sizeAfterClose = await settle(invoke("plugin:image|size", { rid: image }));
        const app = {};
        for (const command of ["name", "version", "identifier", "bundle_type", "supports_multiple_windows",
                               "register_listener"]) {
            app[command] = await settle(invoke("plugin:app|" + command));
        }
        const resources = await invoke("plugin:path|resolve_directory", { directory: 11 });
        return {
            byLabel, toggle, maximised, isMaximised, restored, isMaximisedAfter,
            monitors, monitorKeys: monitors.map((m) => [Object.keys(m), Object.keys(m.size), Object.keys(m.workArea)]),
            monitorText: raw("plugin:window|available_monitors"),
            atPoint: await settle(invoke("plugin:window|monitor_from_point", { x: 10, y: 10 })),
            offScreen: await settle(invoke("plugin:window|monitor_from_point", { x: 5000, y: 5000 })),
            cursor, cursorText: raw("plugin:window|cursor_position"),
            scaleText,
            windows: await settle(invoke("plugin:window|get_all_windows")),
            webviews: await settle(invoke("plugin:webview|get_all_webviews")),
            webviewSize: await settle(invoke("plugin:webview|webview_size")),
            webviewSizeEmpty: await settle(invoke("plugin:webview|webview_size", { label: "" })),
            webviewOther: await settle(invoke("plugin:webview|webview_size", { label: "elsewhere" })),
            image, imageSize, closed, sizeAfterClose, app,
            documentAbsolute: await settle(invoke("plugin:path|resolve_directory",
                { directory: 6, path: ${JSON.stringify(join(folder, "abs", "doc.md"))} })),
            document: await settle(invoke("plugin:path|resolve_directory", { directory: 6 })),
            resources,
            resourceUp: await settle(invoke("plugin:path|resolve_directory", { directory: 11, path: "../x" })),
        };
    `, { home });

    for (const [getter, answers] of Object.entries(value.byLabel)) {
        assert.ok("ok" in answers.none, `${getter}: ${JSON.stringify(answers.none)}`);
        assert.deepEqual(answers.empty, answers.none, getter);
        assert.deepEqual(answers.main, answers.none, getter);
        assert.deepEqual(answers.other, { error: "window not found" }, getter);
    }
    const state = Object.fromEntries(Object.entries(value.byLabel).map(([k, v]) => [k, v.none.ok]));
    assert.deepEqual(state.inner_size, { width: 1280, height: 800 });
    assert.deepEqual(Object.keys(state.inner_size), ["width", "height"]);
    assert.equal(state.scale_factor, 1);
    assert.equal(value.scaleText, "1.0");
    assert.equal(state.title, "Velora — Lumarand");
    // openbox draws a frame around the client area.
    assert.ok(state.outer_size.width >= 1280 && state.outer_size.height > 800, JSON.stringify(state.outer_size));
    assert.ok(state.inner_position.y > state.outer_position.y, JSON.stringify(state));
    assert.deepEqual(
        ["is_fullscreen", "is_minimized", "is_maximized", "is_decorated", "is_resizable", "is_maximizable",
         "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top"].map((k) => state[k]),
        [false, false, false, true, true, true, true, true, true, true, false]);
    assert.equal(typeof state.is_focused, "boolean");
    assert.ok(["light", "dark"].includes(state.theme));

    assert.deepEqual(value.toggle, { ok: null });
    assert.equal(value.maximised.timedOut, undefined, "the window did not maximise");
    assert.ok(value.maximised.width > 1280 && value.maximised.height > 800, JSON.stringify(value.maximised));
    assert.equal(value.isMaximised, true);
    assert.deepEqual(value.restored, { width: 1280, height: 800 });
    assert.equal(value.isMaximisedAfter, false);

    assert.equal(value.monitors.length, 1);
    const [monitor] = value.monitors;
    assert.deepEqual(value.monitorKeys, [[["name", "size", "position", "workArea", "scaleFactor"],
        ["width", "height"], ["position", "size"]]]);
    assert.deepEqual(monitor.size, { width: 1920, height: 1080 });
    assert.deepEqual(monitor.position, { x: 0, y: 0 });
    assert.equal(monitor.scaleFactor, 1);
    assert.match(value.monitorText, /"scaleFactor":1\.0\}\]$/);
    assert.deepEqual(state.current_monitor, monitor);
    assert.deepEqual(value.atPoint, { ok: monitor });
    assert.deepEqual(value.offScreen, { ok: null });
    assert.deepEqual(value.cursor, { ok: { x: 100, y: 200 } });
    assert.equal(value.cursorText, '{"x":100.0,"y":200.0}');

    assert.deepEqual(value.windows, { ok: ["main"] });
    assert.deepEqual(value.webviews, { ok: [{ label: "main", windowLabel: "main" }] });
    assert.deepEqual(value.webviewSize, { ok: { width: 1280, height: 800 } });
    assert.deepEqual(value.webviewSizeEmpty, value.webviewSize);
    assert.deepEqual(value.webviewOther, { error: "webview not found" });

    assert.equal(typeof value.image, "number");
    assert.deepEqual(value.imageSize, { ok: { width: 1, height: 1 } });
    assert.deepEqual(value.closed, { ok: null });
    assert.deepEqual(value.sizeAfterClose, { error: `The resource id ${value.image} is invalid.` });

    assert.deepEqual(value.app, {
        name: { ok: "Velora" },
        version: { ok: "2.2.0" },
        identifier: { ok: "fr.kestrafel.lumarand.velora" },
        bundle_type: { ok: "deb" },
        supports_multiple_windows: { ok: true },
        register_listener: { error: "Command register_listener not found" },
    });

    assert.deepEqual(value.document, { ok: join(home, "Documents") });
    assert.deepEqual(value.documentAbsolute, { ok: join(folder, "abs", "doc.md") });
    assert.deepEqual(value.resourceUp, { ok: `${value.resources}/_up_/x` });
});

test("an executable marked by the packaging step reports its package format", async () => {
    const copy = join(folder, "lumarand-velora");
    copyFileSync(PROGRAM, copy);
    await promisify(execFile)(join(repo, "packaging", "set-bundle-type.sh"), [copy, "rpm"]);
    const value = await inEditorPage(`return await invoke("plugin:app|bundle_type");`, { program: copy });
    assert.equal(value, "rpm");
});
