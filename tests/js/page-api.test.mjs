// The page-API object: each wrapper sends the right command with the right
// arguments and turns replies and events into the documented shapes.
import { test } from "node:test";
import assert from "node:assert/strict";
import { answering, createPage, sentCommands, settle } from "./harness.mjs";

// Objects made inside the page have the page's prototypes; compare plain data.
const plain = (value) => JSON.parse(JSON.stringify(value));

// A page whose shell records listeners as the real one does (the recording
// script) and can deliver events to them (the delivery script).
function pageWithEvents(table = {}) {
    let nextId = 0;
    const listeners = []; // {event, id, target}
    const page = createPage({
        fetch: answering({
            "plugin:event|listen": ({ event, target, handler }) => {
                const id = nextId++;
                page.recordListener(event, id, target, handler);
                listeners.push({ event, id, target });
                return id;
            },
            ...table,
        }),
    });
    page.deliver = (event, payload = null) => {
        const ids = listeners.filter((l) => l.event === event).map((l) => l.id);
        page.window.__internal_unstable_listeners_function_id__({ event, payload }, ids);
    };
    page.listeners = listeners;
    return page;
}

test("event.listen: target forms, delivery, and the unlisten function", async () => {
    const page = pageWithEvents();
    const { listen } = page.window.__VELORA__.event;
    const seen = [];
    const unlisten = await listen("saved", (e) => seen.push(plain(e)));
    await listen("saved", () => {}, { target: "editor" });
    await listen("saved", () => {}, { target: { kind: "App" } });

    assert.deepEqual(
        page.listeners.map((l) => l.target),
        [{ kind: "Any" }, { kind: "AnyLabel", label: "editor" }, { kind: "App" }],
    );
    const [cmd, args] = sentCommands(page)[0];
    assert.equal(cmd, "plugin:event|listen");
    assert.equal(typeof args.handler, "number");

    page.deliver("saved", { path: "/a.md" });
    assert.deepEqual(seen, [{ event: "saved", payload: { path: "/a.md" }, id: 0 }]);

    await unlisten();
    assert.deepEqual(sentCommands(page).at(-1), ["plugin:event|unlisten", { event: "saved", eventId: 0 }]);
    assert.equal(page.window.__VELORA_INTERNALS__.callbacks.has(args.handler), false);
});

test("event.once unlistens before the handler runs and runs it once", async () => {
    const page = pageWithEvents();
    let calls = 0;
    await page.window.__VELORA__.event.once("ready", () => calls++);
    page.deliver("ready");
    await settle();
    page.deliver("ready");
    assert.equal(calls, 1);
    assert.deepEqual(sentCommands(page).at(-1), ["plugin:event|unlisten", { event: "ready", eventId: 0 }]);
});

test("emit and emitTo send the event, payload and target", async () => {
    const page = createPage({ fetch: answering() });
    const { emit, emitTo } = page.window.__VELORA__.event;
    await emit("a", { n: 1 });
    await emitTo("main", "b", [2]);
    await emitTo({ kind: "Webview", label: "main" }, "c");
    assert.deepEqual(sentCommands(page), [
        ["plugin:event|emit", { event: "a", payload: { n: 1 } }],
        ["plugin:event|emit_to", { target: { kind: "AnyLabel", label: "main" }, event: "b", payload: [2] }],
        ["plugin:event|emit_to", { target: { kind: "Webview", label: "main" }, event: "c" }],
    ]);
});

test("the shell's event names", () => {
    const { VeloraEvent } = createPage().window.__VELORA__.event;
    const suffixes = Object.values(VeloraEvent).map((name) => name.replace("velora://", "")).sort();
    assert.deepEqual(suffixes, [
        "blur", "close-requested", "destroyed", "drag-drop", "drag-enter", "drag-leave", "drag-over",
        "focus", "move", "resize", "scale-change", "theme-changed", "webview-created", "window-created",
    ]);
});

test("window getters send the window's label and convert sizes and positions", async () => {
    const page = createPage({
        fetch: answering({
            "plugin:window|inner_size": { width: 1280, height: 800 },
            "plugin:window|outer_size": { width: 1280, height: 846 },
            "plugin:window|inner_position": { x: 0, y: 46 },
            "plugin:window|outer_position": { x: -5, y: 10 },
            "plugin:window|is_maximized": true,
            "plugin:window|title": "Velora — Lumarand",
        }),
    });
    const { Window, getCurrentWindow, PhysicalSize, PhysicalPosition } = page.window.__VELORA__.window;
    const current = getCurrentWindow();
    assert.equal(current.label, "main");

    const size = await current.innerSize();
    assert.ok(size instanceof PhysicalSize);
    assert.deepEqual(plain(size.toLogical(2)), { width: 640, height: 400 });
    assert.ok((await current.outerPosition()) instanceof PhysicalPosition);
    assert.equal(await current.isMaximized(), true);
    assert.equal(await new Window("other").title(), "Velora — Lumarand");

    const getters = [
        "scale_factor", "inner_position", "outer_size", "is_fullscreen", "is_minimized", "is_focused",
        "is_decorated", "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
        "is_enabled", "is_always_on_top", "theme",
    ];
    for (const command of getters) {
        const method = command.replace(/_(.)/g, (_, c) => c.toUpperCase());
        await current[method]();
    }
    const sent = sentCommands(page);
    assert.deepEqual(sent.slice(0, 4), [
        ["plugin:window|inner_size", { label: "main" }],
        ["plugin:window|outer_position", { label: "main" }],
        ["plugin:window|is_maximized", { label: "main" }],
        ["plugin:window|title", { label: "other" }],
    ]);
    assert.deepEqual(sent.slice(4), getters.map((c) => [`plugin:window|${c}`, { label: "main" }]));
});

test("window setters send {label, value}, sizes and positions wrapped by kind", async () => {
    const page = createPage({ fetch: answering() });
    const { getCurrentWindow, LogicalSize, PhysicalPosition } = page.window.__VELORA__.window;
    const w = getCurrentWindow();
    await w.setTitle("Doc");
    await w.setSize(new LogicalSize(800, 600));
    await w.setPosition(new PhysicalPosition(10, 20));
    await w.setMinSize(null);
    await w.setFocus();
    await w.destroy();
    assert.deepEqual(sentCommands(page), [
        ["plugin:window|set_title", { label: "main", value: "Doc" }],
        ["plugin:window|set_size", { label: "main", value: { Logical: { width: 800, height: 600 } } }],
        ["plugin:window|set_position", { label: "main", value: { Physical: { x: 10, y: 20 } } }],
        ["plugin:window|set_min_size", { label: "main", value: null }],
        ["plugin:window|set_focus", { label: "main" }],
        ["plugin:window|destroy", { label: "main" }],
    ]);
});

test("window, webview and webview-window objects listen on their own targets", async () => {
    const page = pageWithEvents();
    const api = page.window.__VELORA__;
    await api.window.getCurrentWindow().listen("x", () => {});
    await api.webview.getCurrentWebview().listen("x", () => {});
    await api.webviewWindow.getCurrentWebviewWindow().once("x", () => {});
    assert.deepEqual(page.listeners.map((l) => l.target), [
        { kind: "Window", label: "main" },
        { kind: "Webview", label: "main" },
        { kind: "WebviewWindow", label: "main" },
    ]);
});

for (const prevent of [false, true]) {
    test(`onCloseRequested ${prevent ? "keeps the window when prevented" : "destroys the window afterwards"}`, async () => {
        const page = pageWithEvents();
        const w = page.window.__VELORA__.window.getCurrentWindow();
        let handled = false;
        await w.onCloseRequested(async (event) => {
            await settle(1);
            handled = true;
            if (prevent) {
                event.preventDefault();
            }
        });
        page.deliver("velora://close-requested");
        await settle();
        assert.equal(handled, true);
        const destroys = sentCommands(page).filter(([cmd]) => cmd === "plugin:window|destroy");
        assert.deepEqual(destroys, prevent ? [] : [["plugin:window|destroy", { label: "main" }]]);
    });
}

test("onDragDropEvent maps the four drag events to one handler", async () => {
    const page = pageWithEvents();
    const seen = [];
    const unlisten = await page.window.__VELORA__.window
        .getCurrentWindow()
        .onDragDropEvent((e) => seen.push({ event: e.event, ...plain(e.payload) }));
    page.deliver("velora://drag-enter", { paths: ["/a.md"], position: { x: 1.5, y: 2 } });
    page.deliver("velora://drag-over", { position: { x: 3, y: 4 } });
    page.deliver("velora://drag-drop", { paths: ["/a.md", "/b.md"], position: { x: 5, y: 6 } });
    page.deliver("velora://drag-leave", null);
    assert.deepEqual(seen, [
        { event: "velora://drag-enter", type: "enter", paths: ["/a.md"], position: { x: 1.5, y: 2 } },
        { event: "velora://drag-over", type: "over", position: { x: 3, y: 4 } },
        { event: "velora://drag-drop", type: "drop", paths: ["/a.md", "/b.md"], position: { x: 5, y: 6 } },
        { event: "velora://drag-leave", type: "leave" },
    ]);
    await unlisten();
    const unlistened = sentCommands(page).filter(([cmd]) => cmd === "plugin:event|unlisten");
    assert.equal(unlistened.length, 4);
});

test("onFocusChanged, onResized, onMoved and onScaleChanged convert payloads", async () => {
    const page = pageWithEvents();
    const api = page.window.__VELORA__;
    const w = api.window.getCurrentWindow();
    const seen = [];
    await w.onFocusChanged((e) => seen.push(["focus", e.payload]));
    await w.onResized((e) => seen.push(["resized", e.payload instanceof api.dpi.PhysicalSize, plain(e.payload)]));
    await w.onMoved((e) => seen.push(["moved", e.payload instanceof api.dpi.PhysicalPosition, plain(e.payload)]));
    await w.onScaleChanged((e) => seen.push(["scale", e.payload.scaleFactor, e.payload.size instanceof api.dpi.PhysicalSize]));
    page.deliver("velora://focus");
    page.deliver("velora://blur");
    page.deliver("velora://resize", { width: 10, height: 20 });
    page.deliver("velora://move", { x: -1, y: 2 });
    page.deliver("velora://scale-change", { scaleFactor: 2, size: { width: 4, height: 6 } });
    assert.deepEqual(seen, [
        ["focus", true],
        ["focus", false],
        ["resized", true, { width: 10, height: 20 }],
        ["moved", true, { x: -1, y: 2 }],
        ["scale", 2, true],
    ]);
});

test("getAllWindows, getAllWebviews and monitors", async () => {
    const monitor = {
        name: "DP-1",
        size: { width: 1920, height: 1080 },
        position: { x: 0, y: 0 },
        workArea: { position: { x: 0, y: 32 }, size: { width: 1920, height: 1048 } },
        scaleFactor: 1,
    };
    const page = createPage({
        fetch: answering({
            "plugin:window|get_all_windows": ["main"],
            "plugin:webview|get_all_webviews": [{ label: "main", windowLabel: "main" }],
            "plugin:window|current_monitor": monitor,
            "plugin:window|monitor_from_point": null,
            "plugin:webview|webview_size": { width: 1280, height: 800 },
        }),
    });
    const api = page.window.__VELORA__;
    assert.deepEqual((await api.window.getAllWindows()).map((w) => w.label), ["main"]);
    const [webview] = await api.webview.getAllWebviews();
    assert.deepEqual([webview.label, webview.windowLabel, webview.window.label], ["main", "main", "main"]);
    const current = await api.window.currentMonitor();
    assert.deepEqual(plain(current), monitor);
    assert.equal(await api.window.monitorFromPoint(5, 6), null);
    await webview.size();
    assert.deepEqual(sentCommands(page).slice(3), [
        ["plugin:window|monitor_from_point", { x: 5, y: 6 }],
        ["plugin:webview|webview_size", { label: "main" }],
    ]);
});

test("app wrappers", async () => {
    const page = createPage({ fetch: answering({ "plugin:app|shell_version": "2.11.5" }) });
    const { app } = page.window.__VELORA__;
    assert.equal(await app.getShellVersion(), "2.11.5");
    await app.getName();
    await app.getVersion();
    await app.getIdentifier();
    await app.getBundleType();
    await app.setTheme("dark");
    assert.deepEqual(sentCommands(page), [
        ["plugin:app|shell_version", {}],
        ["plugin:app|name", {}],
        ["plugin:app|version", {}],
        ["plugin:app|identifier", {}],
        ["plugin:app|bundle_type", {}],
        ["plugin:app|set_app_theme", { theme: "dark" }],
    ]);
});

test("image wrappers: new, rgba, size, close", async () => {
    const page = createPage({
        fetch: answering({
            "plugin:image|new": 3,
            "plugin:image|rgba": [1, 2, 3, 4],
            "plugin:image|size": { width: 1, height: 1 },
        }),
    });
    const { Image } = page.window.__VELORA__.image;
    const image = await page.run(`window.__VELORA__.image.Image.new(new Uint8Array([1, 2, 3, 4]), 1, 1)`);
    assert.ok(image instanceof Image);
    assert.equal(image.rid, 3);
    const rgba = await image.rgba();
    assert.equal(rgba.constructor.name, "Uint8Array");
    assert.deepEqual([...rgba], [1, 2, 3, 4]);
    assert.deepEqual(plain(await image.size()), { width: 1, height: 1 });
    await image.close();
    assert.deepEqual(sentCommands(page), [
        ["plugin:image|new", { rgba: [1, 2, 3, 4], width: 1, height: 1 }],
        ["plugin:image|rgba", { rid: 3 }],
        ["plugin:image|size", { rid: 3 }],
        ["plugin:resources|close", { rid: 3 }],
    ]);
});

test("menu wrappers send {rid, kind, ...} and new sends {kind, options, handler}", async () => {
    let rid = 10;
    const page = createPage({
        fetch: answering({
            "plugin:menu|new": (args) => [rid++, args.options.id || `id${rid}`],
            "plugin:menu|items": [[11, "save", "MenuItem"], [12, "wrap", "Check"]],
            "plugin:menu|create_default": [20, "default"],
            "plugin:menu|set_as_window_menu": null,
        }),
    });
    const { Menu, MenuItem, CheckMenuItem } = page.window.__VELORA__.menu;
    const activated = [];
    const menu = await Menu.new({ id: "file" });
    const save = await MenuItem.new({ id: "save", text: "Save", accelerator: "Ctrl+S", action: (id) => activated.push(id) });
    await menu.append([save, { text: "Quit", action: () => {} }]);
    await menu.remove(save);
    await save.setText("Save as");
    await save.setEnabled(false);
    const items = await menu.items();
    assert.ok(items[1] instanceof CheckMenuItem);
    await items[1].setChecked(true);
    await menu.setAsWindowMenu();
    await menu.popup(new page.window.__VELORA__.dpi.LogicalPosition(4, 5), "main");
    const defaultMenu = await Menu.default();
    assert.equal(defaultMenu.rid, 20);

    const sent = sentCommands(page);
    const [first, second, append] = sent;
    assert.equal(first[0], "plugin:menu|new");
    assert.deepEqual({ ...first[1], handler: typeof first[1].handler }, { kind: "Menu", options: { id: "file" }, handler: "string" });
    assert.match(first[1].handler, /^__CHANNEL__:\d+$/);
    assert.deepEqual({ ...second[1], handler: undefined }, {
        kind: "MenuItem",
        options: { id: "save", text: "Save", accelerator: "Ctrl+S" },
        handler: undefined,
    });
    assert.equal(append[0], "plugin:menu|append");
    assert.deepEqual(append[1].items[0], [11, "save"]);
    assert.equal(append[1].items[1].text, "Quit");
    assert.match(append[1].items[1].handler, /^__CHANNEL__:\d+$/);
    assert.deepEqual(sent.slice(3), [
        ["plugin:menu|remove", { rid: 10, kind: "Menu", item: [11, "MenuItem"] }],
        ["plugin:menu|set_text", { rid: 11, kind: "MenuItem", text: "Save as" }],
        ["plugin:menu|set_enabled", { rid: 11, kind: "MenuItem", enabled: false }],
        ["plugin:menu|items", { rid: 10, kind: "Menu" }],
        ["plugin:menu|set_checked", { rid: 12, kind: "Check", checked: true }],
        ["plugin:menu|set_as_window_menu", { rid: 10, kind: "Menu" }],
        ["plugin:menu|popup", { rid: 10, kind: "Menu", window: "main", at: { Logical: { x: 4, y: 5 } } }],
        ["plugin:menu|create_default", {}],
    ]);

    // The shell reports an activation by sending the item id on the item's channel.
    const channelId = Number(second[1].handler.split(":")[1]);
    page.window.__VELORA_INTERNALS__.runCallback(channelId, { message: "save", index: 0 });
    assert.deepEqual(activated, ["save"]);
});

test("path wrappers and base directories", async () => {
    const page = createPage({ fetch: answering({ "plugin:path|join": "a/c" }) });
    const { path } = page.window.__VELORA__;
    assert.equal(path.BaseDirectory.Audio, 1);
    assert.equal(path.BaseDirectory.AppData, 14);
    assert.equal(path.BaseDirectory.Template, 23);
    assert.equal(Object.keys(path.BaseDirectory).length, 23);
    assert.equal(path.sep(), "/");
    assert.equal(path.delimiter(), ":");
    assert.equal(await path.join("a", "b/", "../c"), "a/c");
    await path.appDataDir();
    await path.documentDir();
    await path.resolveResource("icons/x.png");
    await path.basename("/a/b.md", ".md");
    await path.basename("/a/b.md");
    await path.isAbsolute("/a");
    assert.deepEqual(sentCommands(page), [
        ["plugin:path|join", { paths: ["a", "b/", "../c"] }],
        ["plugin:path|resolve_directory", { directory: 14 }],
        ["plugin:path|resolve_directory", { directory: 6 }],
        ["plugin:path|resolve_directory", { directory: 11, path: "icons/x.png" }],
        ["plugin:path|basename", { path: "/a/b.md", ext: ".md" }],
        ["plugin:path|basename", { path: "/a/b.md" }],
        ["plugin:path|is_absolute", { path: "/a" }],
    ]);
});

test("dpi classes convert by the scale factor and serialise to their wire forms", () => {
    const { dpi, core } = createPage().window.__VELORA__;
    const hook = core.SERIALIZE_TO_IPC_FN;
    const cases = [
        [new dpi.LogicalSize(100, 50).toPhysical(2), "PhysicalSize", { width: 200, height: 100 }],
        [new dpi.PhysicalPosition(30, 60).toLogical(3), "LogicalPosition", { x: 10, y: 20 }],
        [new dpi.PhysicalSize({ width: 1, height: 2 }), "PhysicalSize", { width: 1, height: 2 }],
        [new dpi.LogicalPosition({ Logical: { x: 1, y: 2 } }), "LogicalPosition", { x: 1, y: 2 }],
        [new dpi.Size(new dpi.PhysicalSize(3, 4)), "Size", { Physical: { width: 3, height: 4 } }],
        [new dpi.Position(new dpi.LogicalPosition(5, 6)), "Position", { Logical: { x: 5, y: 6 } }],
    ];
    for (const [value, className, wire] of cases) {
        assert.equal(value.constructor.name, className);
        assert.deepEqual(plain(value[hook]()), wire);
        assert.deepEqual(plain(value), wire);
    }
    assert.deepEqual(plain(new dpi.Size(new dpi.LogicalSize(2, 2)).toPhysical(1.5)), { width: 3, height: 3 });
});
